/*
 * Declares the functions that draw the live racing page, the staging page and the voice settings;
 * the two page functions also take the movie's frame.
 */
#pragma once

#include "mainapp/menus/live_racing_page.h"
#include "mainapp/menus/menu_widgets.h"
#include "mainapp/menus/staging_page.h"

namespace mv2::menus {

void DrawVoiceSettings(VoiceSettings& voice, MenuDrawer& draw);
void DrawLiveRacingPage(LiveRacingPage& page, VoiceSettings& voice, MenuDrawer& draw,
                        const menuhost::MovieFrame& frame);
void DrawStagingPage(StagingPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame);

}  // namespace mv2::menus
