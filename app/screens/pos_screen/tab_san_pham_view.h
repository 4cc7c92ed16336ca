#pragma once
// The Products tab: a bar (title or the open category with its back button, the count chip, the
// add buttons) over the category cards, the product rows of a category or of a search, a no-hit
// text, or the empty-catalog panel. The lists are model/view; a redraw resets a list only when
// what it shows changed.
#include <functional>
#include <memory>
#include <optional>

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

#include "order/catalog.h"

class DanhMucSp;
class NutBam;
class QStackedWidget;
class Text;

namespace phan_tu {
class IconVe;
}

// The product rows of the tab.
class ModelDongSp : public QAbstractListModel {
  Q_OBJECT
 public:
  using AnhFn = std::function<std::optional<QString>(const Prod&)>;
  explicit ModelDongSp(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ds_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  void datDs(QList<ProdPtr> ds, bool hienNhom);
  ProdPtr mon(int row) const { return row >= 0 && row < ds_.size() ? ds_[row] : nullptr; }
  bool hienNhom() const { return hienNhom_; }
  AnhFn tepAnh;

 private:
  QList<ProdPtr> ds_;
  bool hienNhom_ = false;
};

// The category cards of the tab: name and item count.
class ModelTheNhom : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit ModelTheNhom(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ds_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  void datDs(QList<std::pair<QString, qint64>> ds);
  const std::pair<QString, qint64>* the(int row) const { return row >= 0 && row < ds_.size() ? &ds_[row] : nullptr; }

 private:
  QList<std::pair<QString, qint64>> ds_;
};

// A cell painter of the tab: every cell is the grid's size.
class OTab : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return kich; }
  QSize kich{100, 60};
};

// A grid of cells at most rongToiDa wide and cao high, 8 apart, filling the width.
class LuoiTab : public QListView {
  Q_OBJECT
 public:
  LuoiTab(QAbstractItemModel* model, QAbstractItemDelegate* delegate, int rongToiDa, int cao, QWidget* parent = nullptr);
  std::function<void(int row)> onTap;
  QSize o() const { return o_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void datKich();
  int rongToiDa_, cao_;
  QSize o_;
};

class TabSanPhamView : public QWidget {
  Q_OBJECT
 public:
  struct GoiLai {
    std::function<void()> veNhom;                 // the back button
    std::function<void(const QString&)> moNhom;  // a category card
    std::function<void(ProdPtr)> them;            // a product row
    std::function<void()> themMon;                // "Add product" (hidden when empty)
    std::function<void()> themNhom;               // "Add group" (hidden when empty)
    ModelDongSp::AnhFn tepAnh;
  };
  // trongRong: the empty-catalog panel shown in place of the lists.
  TabSanPhamView(GoiLai goiLai, QWidget* trongRong, QWidget* parent = nullptr);

  struct Hien {
    std::shared_ptr<const DanhMucSp> danhMuc;
    quint64 lan = 0;  // changes with the catalog in force
    QString tuKhoa;   // trimmed and lower-case
    std::optional<QString> nhomMo;
    bool coMonDeBan = false;
  };
  void ve(const Hien& h);

  ModelDongSp* modelDong() const { return modelDong_; }
  ModelTheNhom* modelThe() const { return modelThe_; }
  LuoiTab* luoiDong() const { return luoiDong_; }
  LuoiTab* luoiThe() const { return luoiThe_; }
  QStackedWidget* than() const { return than_; }
  enum Trang { kTrong = 0, kDong = 1, kKhongCo = 2, kThe = 3 };

 private:
  GoiLai g_;
  phan_tu::IconVe* icon_ = nullptr;
  Text* tieuDe_ = nullptr;
  NutBam* ve_ = nullptr;
  Text* tenNhom_ = nullptr;
  Text* chip_ = nullptr;
  QStackedWidget* than_ = nullptr;
  Text* khongCo_ = nullptr;
  ModelDongSp* modelDong_;
  ModelTheNhom* modelThe_;
  LuoiTab* luoiDong_ = nullptr;
  LuoiTab* luoiThe_ = nullptr;
  QString khoa_;  // what the lists show: search, open category, catalog
  bool timDangMo_ = false;
};
