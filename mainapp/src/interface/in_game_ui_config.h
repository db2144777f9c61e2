#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace mv2::mainapp {

// One menu page shown over the 3D view: the main menu (id 0) or an in-game item
// of InGameUIConfig.xml. Positions and sizes are in a 960 x 600 frame.
struct InGameUIItem {
    std::string name;
    std::string file;  // the page's movie name
    bool visibleUponLoad = true;
    bool relativeTo3DViewport = false;
    int x = 0, y = 0;
    bool yRelativeToTop = true;
    int width = 960, height = 600;
    bool isMenu = false;
    bool clickable = false;
};

using InGameUIItems = std::map<int, InGameUIItem>;

// Adds the items of the file (InGameUI / items / item id="n", each with child
// elements of a name and a value) to `items`. An id already there, or an item
// without children, is skipped. True when at least one item was added; a file
// that does not load adds none and is reported through `log`.
bool LoadInGameUIConfig(const std::filesystem::path& file, InGameUIItems& items,
                        void (*log)(const std::string&) = nullptr);

// Where an item lies on a window of `width` x `height` pixels.
struct ItemPlacement {
    int x = 0, y = 0, width = 0, height = 0;
};
ItemPlacement PlaceItem(const InGameUIItem& item, int width, int height);

}  // namespace mv2::mainapp
