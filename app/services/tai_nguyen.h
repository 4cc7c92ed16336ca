#pragma once
// The assets delivered beside the application library: fonts and background pictures.
#include <QString>

namespace tai_nguyen {
// The assets folder: "assets" in the folder of the application library ("data" beside
// the program), unless a folder was set.
QString thuMuc();
void datThuMuc(const QString& folder);
// A file of the assets folder by its relative name ("glass/soft-v2.webp").
QString duongDan(const QString& relative);
// Registers every TTF of "fonts" and makes the family the application font; gives the
// number of files loaded.
int napFont();
// The family of the interface font.
inline constexpr const char* kFont = "BeVietnamPro";
}  // namespace tai_nguyen
