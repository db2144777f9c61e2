#pragma once

#include "mainapp/menus/menu_session.h"
#include "platform/menuhost/menu_movie.h"

namespace mv2::menus {

// The main movie's file name, as the program loads it.
inline constexpr char kMainMovieFile[] = "TestShell.swf";

// Adds the program's movies to the library: the main movie and the in-game items'
// movies, under their file names. What a movie refuses goes to `log`.
void AddMenuMovies(menuhost::MovieLibrary& library, MenuLog log = {});

}  // namespace mv2::menus
