/*
 * Registers a factory for each movie under its file name; the library supplies the sink when a
 * movie is made. The two in-game files share InGameMovie and differ in their buttons.
 */
#include "mainapp/menus/menu_movies.h"

#include "mainapp/menus/in_game_movie.h"
#include "mainapp/menus/test_shell_movie.h"

namespace mv2::menus {

void AddMenuMovies(menuhost::MovieLibrary& library, MenuLog log) {
    library.add(kMainMovieFile, [log](menuhost::FlashCallSink sink) -> std::unique_ptr<menuhost::MenuMovie> {
        return std::make_unique<TestShellMovie>(std::move(sink), log);
    });
    const struct {
        const char* file;
        std::vector<InGameItem::Button> (*buttons)();
    } items[] = {{kInGameButtonFile, &InGameButtonButtons}, {kInGameMenuFile, &InGameMenuButtons}};
    for (const auto& item : items) {
        // Copies the function pointer into the factory, because items is gone once this function
        // returns.
        library.add(
            item.file,
            [log, buttons = item.buttons](menuhost::FlashCallSink sink) -> std::unique_ptr<menuhost::MenuMovie> {
                return std::make_unique<InGameMovie>(std::move(sink), log, buttons());
            });
    }
}

}  // namespace mv2::menus
