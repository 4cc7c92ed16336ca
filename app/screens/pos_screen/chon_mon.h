#pragma once
// The picking surface and the order panel of the sales screen, as model/view widgets that the
// state fills: the product grid (tiles with picture, stock badge, price and name), the product
// group tabs in their three forms, the missing-catalog and download panels, the table map, the
// counter-ticket strip and the order panel. The widgets hold no order state: the state hands
// them what to show at each redraw and gets the taps back through callbacks.
#include <functional>
#include <optional>

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QList>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include "order/ban_do.h"
#include "order/than_chi.h"
#include "order/cart_line.h"
#include "order/catalog.h"

class NutBam;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Text;

namespace chon_mon {

// The stock badge of a tile: its text and level.
struct HuyHieu {
  QString chu;
  enum Muc { binhThuong, thap, het } muc = binhThuong;
};

}  // namespace chon_mon

// The items of the grid.
class ModelMon : public QAbstractListModel {
  Q_OBJECT
 public:
  using HuyHieuFn = std::function<std::optional<chon_mon::HuyHieu>(const Prod&)>;
  using AnhFn = std::function<std::optional<QString>(const Prod&)>;
  explicit ModelMon(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ds_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  // A new list (the model is reset only when the list differs).
  void datDs(QList<ProdPtr> ds);
  const QList<ProdPtr>& ds() const { return ds_; }
  ProdPtr mon(int row) const { return row >= 0 && row < ds_.size() ? ds_[row] : nullptr; }
  // The badges may have changed: the visible tiles are drawn again.
  void veLaiHuyHieu();
  HuyHieuFn huyHieu;
  AnhFn tepAnh;

 private:
  QList<ProdPtr> ds_;
};

// Draws one product tile.
class TileMon : public QStyledItemDelegate {
 public:
  explicit TileMon(ModelMon* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return kich; }
  QSize kich{94, 118};
  // Decoded pictures by file, 180 px wide, at most kAnhToiDaKb of them (the least recently
  // drawn go first); a null picture marks a file that does not decode. A missing file is not
  // kept: the tile looks for it again when it is drawn next.
  static constexpr int kAnhToiDaKb = 48 * 1024;
  void quenAnh() { anh_.clear(); }
  // New pictures arrived: the files that did not decode are read again.
  void quenAnhHong();
  // The tile's picture is decoded and kept (it shows, not its placeholder).
  bool coAnh(const Prod& m) const;
  int anhDaNho() const { return int(anh_.size()); }
  int kbDaNho() const { return int(anh_.totalCost()); }

 private:
  ModelMon* model_;
  mutable QCache<QString, QPixmap> anh_{kAnhToiDaKb};
};

// The grid of product tiles: at most 94 px wide, 4 wide to 5 high, 6 px apart.
class LuoiMon : public QListView {
  Q_OBJECT
 public:
  explicit LuoiMon(QWidget* parent = nullptr);
  ModelMon* model() const { return model_; }
  TileMon* tile() const { return tile_; }
  // The item of a row was tapped.
  std::function<void(ProdPtr)> onTap;
  // New pictures arrived: the shown tiles whose picture file is there now but not drawn yet are
  // drawn again, and only those. The count of them.
  int veAnhMoi();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void datKich();
  ModelMon* model_;
  TileMon* tile_;
};

// The product-group tab bar in one of its three forms (order/dang_tab).
class TabNhom : public QWidget {
  Q_OBJECT
 public:
  TabNhom(std::function<QStringList()> nhan, std::function<int()> chon, std::function<void(int)> onTap,
          QWidget* parent = nullptr);
  // Reads the labels and the selection again; the chips are made anew only when the labels,
  // the language or the form changed.
  void capNhat();
  QScrollArea* cuon() const { return cuon_; }
  int dang() const { return dang_; }
  QList<NutBam*> chips() const { return chips_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void dung();
  std::function<QStringList()> nhanFn_;
  std::function<int()> chonFn_;
  std::function<void(int)> onTap_;
  QStringList nhan_;
  QString ngonNgu_;
  int rongDung_ = -1;
  int dang_ = -1;
  QHBoxLayout* khung_;
  QScrollArea* cuon_;
  NutBam* trai_;
  NutBam* phai_;
  QList<NutBam*> chips_;
  int chonVe_ = -2;  // the selection the chips were last drawn with
};

// One table of the map as the state hands it over: its name, what its tile shows (the tile of
// both layouts, pos_than_chi_o.h) and whether it is selected; its tooltip is asked for when shown.
struct OBanHien {
  qint64 so = 0;
  QString ten;
  than_chi::NoiDungO nd;
  bool chon = false;  // the previewed table, else the current one
  bool operator==(const OBanHien&) const = default;
};

class ModelBan : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit ModelBan(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ds_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  // Resets on another list of tables, else marks only the rows that changed.
  void datDs(QList<OBanHien> ds);
  // One table again, when it is on the map.
  void datMot(const OBanHien& o);
  const QList<OBanHien>& ds() const { return ds_; }
  // A table's tooltip, made when it is asked for.
  std::function<QString(qint64)> goiY;

 private:
  QList<OBanHien> ds_;
};

// The table grid: tiles at most 136 x 88, 8 px apart; insets 2 left and top, 22 right, 16
// bottom; the scroll bar always shown.
class LuoiBan : public QListView {
  Q_OBJECT
 public:
  explicit LuoiBan(QWidget* parent = nullptr);
  ModelBan* model() const { return model_; }
  std::function<void(qint64)> onTap;
  std::function<void(qint64)> onDoubleTap;
  std::function<void(double)> onRong;  // the width at each layout

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  ModelBan* model_;
};

// The "QUICK SALE" strip: a lightning icon, the label and one chip per ticket or open table.
class ThanhDonQuay : public QWidget {
  Q_OBJECT
 public:
  explicit ThanhDonQuay(QWidget* parent = nullptr);
  // Chips of (number, label); the chip of chon is highlighted.
  void datChip(const QList<std::pair<qint64, QString>>& chip, qint64 chon);
  std::function<void(qint64)> onTap;
  QList<NutBam*> chips() const { return chips_; }

 private:
  QHBoxLayout* hang_;
  QList<std::pair<qint64, QString>> chip_;
  QList<NutBam*> chips_;
  qint64 chon_ = -1;
};

// The order panel's lines.
class ModelDong : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit ModelDong(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ds_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  void datDs(const QList<CartLine>& ds);
  const QList<CartLine>& ds() const { return ds_; }

 private:
  QList<CartLine> ds_;
};

// What the order panel shows of the current table.
struct DonHien {
  QString tenBan;
  QString khach;       // "Walk-in" when none
  bool coKhach = false;
  QString ma;          // "—" when none
  QString chipGiam;
  QString nhanVien;
  QList<CartLine> lines;
  QString ghiChu;      // trimmed order note
  bool coGhiChu = false, coPhuThu = false, coVat = false, coDiem = false, hienDiem = false;
  // Totals rows: label and value; the "Total Amount" row is marked.
  struct Dong {
    QString nhan;
    QString giaTri;
    bool lon = false;
    bool km = false;    // a tap switches the promotion
    bool diem = false;  // a tap opens the points action
  };
  QList<Dong> tong;
  QString tongTien;    // the amount due
  QString nhanBep;
  QColor mauBep, mauIn, mauXoa;
};

class KhuDonHang : public QWidget {
  Q_OBJECT
 public:
  struct Hanh {
    std::function<void()> boKhach, giam, note, phuThu, vat, diem, km, pay, bep, in, xoa;
    std::function<void(int)> xoaDong, suaDong, giamDong;
  };
  explicit KhuDonHang(Hanh hanh, QWidget* parent = nullptr);
  void hien(const DonHien& d);
  QListView* dsDong() const { return ds_; }
  ModelDong* modelDong() const { return model_; }
  Text* tongChu() const { return tong_; }
  QList<NutBam*> nutHanh() const { return nut_; }

 private:
  Hanh hanh_;
  Text *tenBan_, *khach_, *tong_, *ma_, *chip_, *nhanVien_, *ghiChu_, *trong_;
  QWidget *boKhach_, *dauCot_, *dongGhiChu_, *nutDiem_;
  QListView* ds_;
  ModelDong* model_;
  QVBoxLayout* tongCot_;
  QList<QWidget*> dongTong_;
  QList<NutBam*> nut_;   // PAY, kitchen, print, delete
  QList<NutBam*> cong_;  // Note, Surcharge, VAT, Points
  Text* nhanBep_;
  bool active_[4] = {};
  QColor mau_[3];
};
