#pragma once
// The add-service dialog without widgets: the products offered to a room and their groups, the
// search, the chosen lines with their quantities and kitchen notes, the other-charge line, and
// what the dialog closes with. It posts nothing: the room bill panel posts the lines.
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "hotel/folio.h"
#include "order/catalog.h"

// One line of the dialog's result: the body of its charge ({"type", "desc", "qty", "price"},
// then "product_id" and "variation_id" when known) and, for a menu line, its kitchen item.
struct DongThemPhi {
  Json than;
  std::optional<MonBepPhong> bep;
};

struct KetQuaThemPhi {
  bool bep = false;  // "Add & send to kitchen"
  QList<DongThemPhi> dong;
};

class ThemPhi {
 public:
  // A chosen line of the menu mode; mon indexes the products.
  struct DongChon {
    qsizetype mon = 0;
    qint64 sl = 1;
    QString ghiChu;
  };

  explicit ThemPhi(QList<MonDichVu> dsMon);

  const QList<MonDichVu>& dsMon() const { return dsMon_; }
  // The groups in their first order, without repeats and without the empty group.
  const QStringList& cacNhom() const { return cacNhom_; }
  // The products shown: the search over all products, else the chosen group ("" all).
  QList<qsizetype> monHien() const;
  // The group strip is shown: no search and at least two groups.
  bool coDaiNhom() const;
  qsizetype soMonNhom(const QString& nhom) const;

  // Menu mode.
  void them(qsizetype mon);
  void doiSl(qsizetype dong, qint64 n);
  qint64 slMon(qsizetype mon) const;
  qint64 tongSl() const;
  double tong() const;
  void xoaHet();
  // Switches the mode; only the error is cleared.
  void chonCheDo(bool menu);

  // Validates and gives the result, or sets loi and gives none.
  std::optional<KetQuaThemPhi> ok(bool bep = false);

  bool menu = true;
  QString tim;
  QString nhom;
  QList<DongChon> dsChon;
  QString loai = QStringLiteral("dich_vu");
  QString moTa;
  QString gia;
  qint64 sl = 1;
  std::optional<QString> loi;

 private:
  QList<MonDichVu> dsMon_;
  QStringList cacNhom_;
};
