// make_icon FILE SIDE: writes the application's icon as a PNG, for installing. Runs at build time
// without a display.

#include "app/screens/brand_icon.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_icon FILE SIDE\n", stderr);
        return 2;
    }
    const int side = std::atoi(argv[2]);
    if (side < 16 || side > 1024 || !quillomar::app::brandIcon(side).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make_icon: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
