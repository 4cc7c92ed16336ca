#pragma once
// The favourite-groups editor: groups on the left (select, move, rename, delete, add, or make
// them from the product categories), the selected group's products on the right (search, filter
// by category, tick), counts in the footer. It edits a copy and hands it back on "Save".
#include <memory>
#include <optional>

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include "order/sua_nhom_yeu_thich.h"

class NutBam;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Text;

namespace nhom_yeu_thich {

// Opens the editor as a modal dialog; the edited groups when the user saves, none on "Cancel",
// the cross or a tap outside. The given groups are never changed.
QCoro::Task<std::optional<NhomYeuThich>> hienSuaNhomYeuThich(QWidget* context, NhomYeuThich nhom, QList<MonChon> dsMon);

}  // namespace nhom_yeu_thich

// The shown products of the selected group.
class ModelMonNhom : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit ModelMonNhom(const SuaNhomYeuThich& s, QObject* parent = nullptr) : QAbstractListModel(parent), s_(s) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ds_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  void datDs(QVector<int> ds);
  const MonChon* mon(int row) const;
  bool daChon(int row) const;
  void veLai();

 private:
  const SuaNhomYeuThich& s_;
  QVector<int> ds_;
};

class SuaNhomView : public QWidget {
  Q_OBJECT
 public:
  SuaNhomView(QList<MonChon> dsMon, const NhomYeuThich& nhom, QWidget* parent = nullptr);
  const SuaNhomYeuThich& trangThai() const { return s_; }
  ModelMonNhom* model() const { return model_; }
  QListView* dsMon() const { return list_; }
  QLineEdit* oTim() const { return tim_; }
  QComboBox* oLoc() const { return loc_; }
  // The edits the buttons make (the name and delete dialogs awaited).
  QCoro::Task<> datTen(std::optional<int> viTri);
  QCoro::Task<> xoa(int i);
  void chuyen(int i, int d);
  void dungTuNhomHang();
  void bamMon(int row);
  void chon(int i);
  // Set by "Save": the edited groups.
  std::shared_ptr<std::optional<NhomYeuThich>> ketQua = std::make_shared<std::optional<NhomYeuThich>>();

 private:
  // Redraws after a change: the cards, the product column (its list only when lai) and the
  // footer.
  void ve(bool lai);
  void veThe();
  void veLoc();

  SuaNhomYeuThich s_;
  ModelMonNhom* model_;
  QVBoxLayout* cotThe_ = nullptr;
  QStackedWidget* trai_ = nullptr;
  QStackedWidget* phai_ = nullptr;
  QStackedWidget* dsPhai_ = nullptr;
  Text* dau_ = nullptr;
  Text* soChon_ = nullptr;
  QLineEdit* tim_ = nullptr;
  QComboBox* loc_ = nullptr;
  QListView* list_ = nullptr;
  Text* dem_ = nullptr;
  Text* canhBao_ = nullptr;
};
