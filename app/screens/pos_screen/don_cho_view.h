#pragma once
// The "Pending orders" tab: a header with the refresh control, the strip of what is not yet on
// the back end, and three columns (at the counter, staff phones, QR guests), each a list view
// over a model of painted rows, so that a redraw after a poll only replaces the rows' data.
// The QR column also holds the heading of the waiting orders and one card per order with its
// "Accept to table" and "Reject" buttons.
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "base/doc_json.h"

class Text;
class QStackedWidget;

// One item of a column.
struct MucDonCho {
  enum class Kieu { dong, tieuDe, the };
  Kieu kieu = Kieu::dong;
  qint64 ban = 0;
  bool nhay = false;  // a waiting QR order names this table
  // A table row.
  QString icon;         // "ban", "phucvu", "hoadon"
  QString tieuDe;       // name, " — ", code
  QStringList the;      // the source tags ("qr", "staff"), in order
  std::optional<QDateTime> moLuc;
  QString moChu;        // the open time's text
  bool quaNgay = false;
  QString dong2;        // items and customer, or "Opened — no items yet"
  QString tien;         // amount and currency
  // A waiting QR order's card (tieuDe: the heading's text for Kieu::tieuDe).
  Json rec;
  QString banGui;       // the table number as sent
  QString khach;
  bool banDangMo = false;
  std::optional<QDateTime> guiLuc;
  QString choChu;       // "just now" or the minutes
  bool tre = false;
  QStringList mon;
  QString ghiChu;
  bool dangNhan = false;
  bool operator==(const MucDonCho&) const = default;
};

class ModelDonCho : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  // Rows replaced: nothing happens when they are the same, a repaint only when each keeps its
  // kind and height, else a reset.
  void datMuc(std::vector<MucDonCho> muc);
  static int cao(const MucDonCho& m);
  const std::vector<MucDonCho>& muc() const { return muc_; }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(muc_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<MucDonCho> muc_;
};

// One column's list: paints the rows and cards, answers taps on rows and on the card buttons.
class DsDonCho : public QListView {
  Q_OBJECT
 public:
  explicit DsDonCho(QWidget* parent = nullptr);
  ModelDonCho* model() const { return model_; }
  std::function<void(qint64)> onBan;
  std::function<void(const Json&)> onNhan;
  std::function<void(const Json&)> onTuChoi;
  // The blink phase (the view's own 600 ms timer) and the buttons' rectangles of a card.
  bool pha() const { return pha_; }
  static QRect nutNhan(const QRect& the);
  static QRect nutTuChoi(const QRect& the);
  // A tap at a point of the viewport, as a click would (tests use it too).
  void bam(const QPoint& p);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  ModelDonCho* model_;
  QTimer nhip_;
  bool pha_ = false;
};

// One column: header (icon, title, count chip) over a 2 px line in the column's colour, then its
// list or "No open orders".
class CotDonCho : public QWidget {
  Q_OBJECT
 public:
  CotDonCho(int icon, const QString& tieuDe, std::function<QColor()> mau, QWidget* parent = nullptr);
  DsDonCho* ds() const { return ds_; }
  void datMuc(std::vector<MucDonCho> muc, int dem);
  int dem() const { return dem_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<QColor()> mau_;
  Text* dem_chu_;
  DsDonCho* ds_;
  QStackedWidget* than_;
  int dem_ = 0;
};

namespace don_cho_view {
// The table picture of a state ("ban", "phucvu", "hoadon") tinted with the colour.
QPixmap iconBan(const QString& ten, const QColor& mau, int px = 28);
// The time as "HH:mm" on today's date (this terminal's clock), else "dd/MM HH:mm".
QString gio(const QDateTime& luc, const QDateTime& now);
}  // namespace don_cho_view
