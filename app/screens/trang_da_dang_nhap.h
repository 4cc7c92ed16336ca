#pragma once
// The signed-in page until the sales screen takes its place: names the store, the user and
// the terminal, and offers lock and exit. Also the root's choice of the first screen.
#include <QPointer>
#include <QWidget>

class ChanSai;
#include "screens/sign_in/man_hinh_khoa.h"
class Session;

class TrangDaDangNhap : public QWidget {
  Q_OBJECT
 public:
  TrangDaDangNhap(Session& session, ChanSai& chanSai, QWidget* parent = nullptr);

  // Covers the page with the lock screen.
  ManHinhKhoa* khoa();
  ManHinhKhoa* manHinhKhoa() const { return khoa_.data(); }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  Session& session_;
  ChanSai& chanSai_;
  QPointer<ManHinhKhoa> khoa_;
};

// The first screen for the root: the signed-in page when signed in, else the sign-in screen.
QWidget* manHinhDau(QWidget* parent);

// The store line of the till: chain code and " · " before the store name (or "Store <id>").
QString dongQuan(const Session& session);
