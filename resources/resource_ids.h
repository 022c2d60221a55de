// Resource ids shared by the program and its resources.
#pragma once

constexpr unsigned IDB_SPLASH = 121;
constexpr char IDD_CONFIGURE[] = "IDD_CONFIGURE";
