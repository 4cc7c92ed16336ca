#pragma once
// A layout that places its items left to right and wraps them into rows (chips, tiles). An item
// wider than the row is kept to the row's width.
#include <QLayout>
#include <QList>

class DongGoi : public QLayout {
 public:
  explicit DongGoi(QWidget* parent = nullptr, int ngang = 8, int doc = 8);
  ~DongGoi() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  QLayoutItem* takeAt(int i) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return xep(QRect(0, 0, width, 0), false); }
  QSize minimumSize() const override;
  QSize sizeHint() const override { return minimumSize(); }
  void setGeometry(const QRect& r) override;
  // Centres the items of a row on its height (else they stand at its top).
  void setGiuaDoc(bool on) { giuaDoc_ = on; }
  // Items placed by setGeometry so far (the work of laying the rows out, for tests).
  qint64 soMucDaDat() const { return soMucDat_; }

 private:
  int xep(const QRect& r, bool dat) const;
  QList<QLayoutItem*> items_;
  int ngang_, doc_;
  bool giuaDoc_ = false;
  mutable qint64 soMucDat_ = 0;
};
