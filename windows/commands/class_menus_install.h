// Installing a window class's menus into its window's menu bar: each line
// of the class's menu list (column 24 of its properties row, kept when
// bit 7 of column 19 is set) names a menu: "*" and a number a built-in
// menu, any other text a menu class of the class's library. The bar is
// emptied first and takes the menus in order (at most 24). A menu class not
// installed yet (in no installed-menu table entry) has its construction
// method (0) queued on the method queue.
#pragma once

class ClassObjectIterator;
class WindowMenuBar;

void InstallClassMenus(ClassObjectIterator& iterator, WindowMenuBar& bar);
