#pragma once
// The table layout editor: a full-screen page with the table count, the areas of the store and
// the grid of every table, where a tap puts a table into the selected area or takes it out. It
// edits a copy and hands it back on "Save".
#include <optional>

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QWidget>

#include "order/sua_so_do_ban.h"

class NutBam;
class QVBoxLayout;
class Text;

namespace so_do_ban {

// Opens the editor over the layout; the edited layout on "Save", none on "Close" or the back key.
QCoro::Task<std::optional<SoDoBan>> hienSuaSoDoBan(QWidget* context, SoDoBan soDo);
// A question with a text field (capitals suggested, focused): true only on "Done" or Enter.
QCoro::Task<bool> hoiChu(QWidget* context, QString title, std::shared_ptr<QString> text, QString hint);

}  // namespace so_do_ban

// The tables 1..count of the working copy.
class ModelBanSua : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit ModelBanSua(const SuaSoDoBan& s, QObject* parent = nullptr) : QAbstractListModel(parent), s_(s) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : n_; }
  QVariant data(const QModelIndex& index, int role) const override;
  // The count changed (a reset), or only the tiles' areas (a redraw of every tile, or of one).
  void capNhat(std::optional<qint64> ban = std::nullopt);
  const SuaSoDoBan& trangThai() const { return s_; }

 private:
  const SuaSoDoBan& s_;
  int n_ = 0;
};

class SuaSoDoBanView : public QWidget {
  Q_OBJECT
 public:
  explicit SuaSoDoBanView(const SoDoBan& soDo, QWidget* parent = nullptr);
  const SuaSoDoBan& trangThai() const { return s_; }
  ModelBanSua* model() const { return model_; }
  QListView* luoi() const { return luoi_; }
  void doiSoBan(qint64 n);
  void bamBan(qint64 ban);
  void chonKhu(int i);
  QCoro::Task<> themKhu();
  QCoro::Task<> doiTenKhu(int i);
  QCoro::Task<> xoaKhu(int i);

 private:
  // Brings the screen in line with the copy: the area rows made again when khu, else only
  // their counts; the tiles (all, or the one tapped).
  void ve(bool khu, std::optional<qint64> ban = std::nullopt);

  SuaSoDoBan s_;
  ModelBanSua* model_;
  QListView* luoi_ = nullptr;
  Text* so_ = nullptr;
  Text* ngoai_ = nullptr;
  Text* goiY_ = nullptr;
  QVBoxLayout* cotKhu_ = nullptr;
  Text* soTatCa_ = nullptr;
  QList<Text*> soKhu_;
};
