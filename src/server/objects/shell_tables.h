#pragma once

#include "server/schema.h"

#include <vector>

namespace server {

// The server tables of the shell: the menu (pads and bars), the login scripts
// and the merged error log, with the built-in menu as their seed.
schema_group shell_tables_group();

extern const adapters::table_def menu_main;
extern const adapters::table_def menu_sub;
extern const adapters::table_def login_script;
extern const adapters::table_def bug;

struct menu_pad_row {
    int id;
    const char *menupad;
    const char *nev;
    const char *billentyu;  // nullptr: none
    int jog;
};

struct menu_bar_row {
    int main_id;
    const char *menubar;
    const char *nev;
    const char *billentyu;  // nullptr: none
    const char *ikon;       // nullptr: none
    const char *parancs;    // nullptr: a separator
    int jog;
};

// The built-in menu `mainmenu_hu` and the bars of the screens that only stored
// commands reach; --init-db adds the rows that the menu tables lack.
const std::vector<menu_pad_row> &mainmenu_hu_pads();
const std::vector<menu_bar_row> &mainmenu_hu_bars();

} // namespace server
