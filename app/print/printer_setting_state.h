#pragma once
// The state of the printer settings screen, UI-free: the bill printer map and the kitchen
// printers being edited, the working copies of the template library and the kitchen template,
// load and save, the test prints, the printer check, the group choice and the pull from the web.
//
// Edits stay here until save(); the designer's result (apKetQua) and a pull are stored at once.
// Every operation reports through its signals: doi() after any change of what is shown, bao()
// with a short translated message, hop() with the text of a dialog. Work that finishes after
// the object is gone changes nothing.
#include <functional>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "print/luu_mau.h"
#include "print/may_in_windows.h"
#include "print/nho_may_in.h"
#include "print/phieu_bep_anh.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "print/thiet_ke_mau.h"

class PrinterSettingScreenState : public QObject {
  Q_OBJECT
 public:
  struct PhuThuoc {
    nho_may_in::LayCsdl db;                                           // the database in force
    std::function<PrintService&()> inAn;                              // the print service
    std::function<QCoro::Task<int>()> keo;                            // PrinterConfig::pullFromServer
    std::function<QCoro::Task<std::optional<QString>>()> chonQuan;   // links the device to a store: its name
    std::function<QCoro::Task<std::optional<QList<MayInWin>>>()> docWin;  // the Windows printer list
    std::function<QCoro::Task<QByteArray>(MauHoaDon, PhieuBepIn, bool)> bytesBep;  // a kitchen ticket's bytes
  };

  // How a printer answers status questions, as its badge shows it.
  enum class HuyHieu { baoDuoc, khongBao, chuaKiem };

  // The information line under the Windows printer choice.
  struct DongThongTin {
    QString chu;          // translated; empty: not shown
    bool canhBao = false;  // amber
  };

  PrinterSettingScreenState(luu_mau::VaoCaiDatMayIn vao, PhuThuoc phu, QObject* parent = nullptr);

  const luu_mau::VaoCaiDatMayIn& vao() const { return vao_; }

  Json bill = PrinterConfig::billMacDinh();
  QList<KitchenPrinter> mayBep;
  QMap<QString, QString> productMap;
  QString ipText;
  QString portText = QStringLiteral("9100");
  bool dangTai = true;
  bool dangKeo = false;
  bool dangLuu = false;
  bool dangInBill = false;
  bool dangDocWin = false;
  std::optional<QList<MayInWin>> dsWin;
  QSet<QString> dangInBep;

  // The working copies, made from the given values on first use.
  ThuVienMau& tv();
  MauHoaDon& mauBep();
  // The template in use of the working library.
  const MauHoaDon& mau();
  // The bill map as typed: "ip" trimmed, "port" read from its field (9100 when it is no port
  // number), "paper" the paper of the template in use, "kho" and "discount" as kho() and giam()
  // read them (a stored value of another type is not saved again).
  Json billDangSua();
  // The bill printer's own paper: "K58" or "K80", "" (the template's) for anything else stored.
  QString kho() const;
  // The discount display style: "percent", else "amount".
  QString giam() const;

  // A deep copy of a library in which every template without a logo gets the logo of the
  // library's template in use.
  static ThuVienMau saoThuVien(const ThuVienMau& tv);

  // Reads the stored settings; a setting that cannot be read is reported and its defaults used.
  QCoro::Task<> load();
  // Stores the bill map, the kitchen printers, the library and the kitchen template in turn;
  // the first failure ends it with "Not saved: {0}".
  QCoro::Task<> save();

  // The bill tab's edits.
  void chonKieu(const QString& kind);
  void chonWin(const QString& name);
  void chonMau(const QString& id);
  void chonKhoGiay(const QString& paper);
  void chonKho(const QString& kho);  // "" for "Template"
  void datBip(bool on);
  void chonGiam(const QString& style);
  QCoro::Task<> taiDsWin();
  // The Windows printer choices: the listed names, a chosen name that is not listed first.
  QStringList dsTenWin() const;
  DongThongTin thongTinWin() const;
  QCoro::Task<> testBill();

  // The designer's result: the working copies take it and it is stored at once.
  QCoro::Task<> apKetQua(KetQuaThietKe ketQua);

  // The kitchen tab.
  HuyHieu huyHieu(const KitchenPrinter& p) const;
  // The dialog text of a check's outcome.
  static QString chuKiemTra(const QString& name, const KetQuaKiem& kq);
  QCoro::Task<> kiemTra(KitchenPrinter p);
  QCoro::Task<> inThuBep(KitchenPrinter p);
  // The groups after the dialog: the printer it was opened for, found again by name and
  // address, gets them; false when it is no longer listed (the edit is dropped).
  bool datNhom(const KitchenPrinter& p, const QStringList& cats);
  // The group set after toggling one name: an unticked name is removed, a ticked one goes last.
  static QStringList batNhom(QStringList set, const QString& name);
  QCoro::Task<> pullFromWeb();

  // The kitchen test ticket for a printer.
  static PhieuBepIn phieuThu(const QString& printer);

 signals:
  void doi();
  void bao(const QString& text);
  void hop(const QString& text);

 private:
  std::shared_ptr<AppDb> csdl() const;
  luu_mau::VaoCaiDatMayIn vao_;
  PhuThuoc phu_;
  std::optional<ThuVienMau> tv_;
  std::optional<MauHoaDon> mauBep_;
};
