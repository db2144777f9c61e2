#include "mainapp/menus/menu_movies.h"

#include "mainapp/menus/test_shell_movie.h"

namespace mv2::menus {

void AddMenuMovies(menuhost::MovieLibrary& library, MenuLog log) {
    library.add(kMainMovieFile, [log](menuhost::FlashCallSink sink) -> std::unique_ptr<menuhost::MenuMovie> {
        return std::make_unique<TestShellMovie>(std::move(sink), log);
    });
}

}  // namespace mv2::menus
