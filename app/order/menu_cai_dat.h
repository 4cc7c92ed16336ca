#pragma once
// The settings menu of the sales screen without widgets: which entries a user is offered, in
// their order, from the permissions and the store's hotel flag.
#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

namespace menu_cai_dat {

// One permission-guarded entry: its key (also the permission code) and its label.
struct MucQuyen {
  const char* khoa;
  const char* nhan;
};

// The permission-guarded entries whose screens exist, in the menu's order.
const QList<MucQuyen>& dsMucQuyen();
// The label of a permission-guarded key, or none for another key.
const char* nhanCua(const QString& khoa);

// The keys of the menu after its two header rows and their separator, in order; an empty key
// is a separator. duocDung answers whether the session may use a permission code.
QStringList dsKhoa(const std::function<bool(const QString&)>& duocDung, bool laKhachSan);

}  // namespace menu_cai_dat
