#pragma once
// The "Find invoice" tab of the sales screen: the header (dates, search box, "Search"), the
// column titles, the result list (a model and a painted delegate, so thousands of rows cost
// only the rows on screen), the busy bar, the error banner, the empty and offline states and
// the footer; and the invoice detail dialog. The state and its searches are the sales screen's
// (pos_screen_tim_hd.cpp); this draws what it is given and hands the taps back.
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "base/doc_json.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class Text;
class ThanhCho;

// One result row as it is drawn (read once from the back end's row).
struct DongHd {
  std::optional<qint64> id;
  QString so, ngay, khach, ban, tong, giam, tra, trangThai;  // trangThai: the status in upper case
  QString status;
  bool huy = false;
  static DongHd tu(const Json& row, const QDate& homNay);
};

// The rows as received; each is read into its drawn form the first time it is drawn, so a
// long answer costs only the rows on screen.
class DsHoaDonModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  // The rows (shared, not copied) and the day their short dates are counted from.
  void dat(QList<Json> rows, const QDate& homNay);
  const DongHd& dong(int i) const;

 private:
  QList<Json> rows_;
  QDate homNay_;
  mutable std::vector<std::optional<DongHd>> doc_;
};

// The list: a tap on the print cell prints the row, elsewhere it opens the row.
class DsHoaDonList : public QListView {
  Q_OBJECT
 public:
  explicit DsHoaDonList(QWidget* parent = nullptr);
  DsHoaDonModel* mo() const { return model_; }
  // The id of the row whose detail loads (its print cell shows a spinner), or none.
  void datDangXem(std::optional<qint64> id);
  std::optional<qint64> dangXem() const { return dangXem_; }
  int gocXoay() const { return goc_; }
  // The rectangle of the print cell of a row (viewport coordinates).
  QRect oIn(const QModelIndex& index) const;

 signals:
  void xem(int row);
  void in(int row);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  DsHoaDonModel* model_;
  std::optional<qint64> dangXem_;
  int goc_ = 0;
  QTimer xoay_;
};

// The columns of a row of this rectangle: invoice number, date, customer, table, total,
// discount, paid, status (width shares 20, 13, 13, 10, 15, 12, 10, 11) and the 60-pixel print cell.
QList<QRect> cotHd(const QRect& r);

class TimHoaDonView : public QWidget {
  Q_OBJECT
 public:
  struct GoiLai {
    std::function<void()> timNgay;              // "Search"
    std::function<void()> enter;                // Enter in the search box
    std::function<void(const QString&)> doiChu; // the search text changed
    std::function<void(bool tu)> chonNgay;      // a date button: from (true) or to
    std::function<void(int row)> xem;
    std::function<void(int row)> in;
  };
  // What the tab shows.
  struct TrangThai {
    const QList<Json>* dong = nullptr;  // the rows of the last successful search
    quint64 phienBan = 0;               // changes with the rows
    bool dangTim = false;
    std::optional<QString> loi;
    QDateTime tu, den;
    std::optional<qint64> dangXem;
  };

  explicit TimHoaDonView(GoiLai goiLai, QWidget* parent = nullptr);
  void capNhat(const TrangThai& t);
  QLineEdit* oTim() const { return oTim_; }
  DsHoaDonList* ds() const { return ds_; }

 private:
  GoiLai g_;
  QLineEdit* oTim_ = nullptr;
  Text* tu_ = nullptr;
  Text* den_ = nullptr;
  ThanhCho* thanh_ = nullptr;
  QWidget* bang_ = nullptr;   // the error banner over the rows
  Text* bangChu_ = nullptr;
  QStackedWidget* than_ = nullptr;
  QWidget* rong_ = nullptr;   // "No invoice in this date range"
  Text* matMangChu_ = nullptr;
  DsHoaDonList* ds_ = nullptr;
  Text* dem_ = nullptr;
  Text* gioiHan_ = nullptr;
  quint64 phienBan_ = ~quint64(0);
};

namespace tim_hoa_don_view {

// The detail dialog of a row (520 wide, scrolling): it closes with "in" for Print, else none.
QWidget* hopChiTiet(const Json& row, const Json& chiTiet);

}  // namespace tim_hoa_don_view
