#pragma once
// The pole price display: two lines of 20 characters on a serial port, cleared by a form feed
// before each update. One instance (chung) holds the port in use; the sales screen loads it at
// set-up and shows the product just added with the running total.
//
// A port is named as the operating system names it: "COM3" on Windows (written through
// "\\.\COM3"), "ttyUSB0" on Linux (written through "/dev/ttyUSB0"); a name that begins with "/"
// is used as the path itself (any tty, such as a pseudo-terminal, which the port list names so). The line settings (9600 baud,
// 8N1) are applied by the system's own tool ("mode", "stty"), started directly, never through a
// shell; they are remembered per port, once each, and applied again after a write to that port
// failed or the settings were saved. On Windows only a name COMn reaches "mode".
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class AppDb;
class QTimer;

class ManHinhGia : public QObject {
 public:
  static ManHinhGia& chung();
  explicit ManHinhGia(QObject* parent = nullptr);

  std::optional<QString> cong;  // the port in use; none: no pole display
  QSet<QString> daDatThamSo;    // the ports whose line settings were applied
  int henMs = 200;              // the debounce of hienTong

  // Writes the two lines now (congThu in place of cong for this write): none when written, else
  // the error text ("No COM port selected." without a port).
  QCoro::Task<std::optional<QString>> hien(QString dong1, QString dong2, std::optional<QString> congThu = std::nullopt);
  // Writes the two lines henMs after the last call; nothing without a port; never fails.
  void hienTong(const QString& dong1, const QString& dong2);
  // A write of hien is under way.
  bool dangGhi() const { return dangGhi_ > 0; }
  // The port from "vfd.port", else with "vfd.default" "1" the first serial port of the machine.
  QCoro::Task<> nap(std::shared_ptr<AppDb> db);
  // Saves both settings and makes the port current (an empty name: none).
  static QCoro::Task<> luu(std::shared_ptr<AppDb> db, std::optional<QString> cong, bool dungCongDau);
  // The ports of the machine (cong_noi_tiep): the serial ports sorted by their number, then the
  // pseudo-terminals by their path's number; empty on failure.
  static QStringList dsCong();
  // The first serial port of a list, a pseudo-terminal never: the port "Use default" takes.
  static std::optional<QString> congDau(const QStringList& ds);
  // One line: cut or padded to 20 characters, one byte each (its code below 256, else "?").
  static QByteArray dongHienThi(const QString& text);
  // The path written for a port name.
  static QString duongDan(const QString& tenCong);

 private:
  QCoro::Task<> datThamSo(QString tenCong);
  QTimer* henGio_;
  QString dong1_, dong2_;
  int dangGhi_ = 0;
};
