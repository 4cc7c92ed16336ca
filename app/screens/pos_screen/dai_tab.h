#pragma once
// The tab strip of the sales screen (areas and product groups): chips in a horizontal list,
// framed by two chevron buttons when the chips need more than the strip's width.
#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class NutBam;
class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

struct TrangTri;
// The decoration of a chip, selected or not, in the active palette.
TrangTri trangTriTab(bool chon);
// One chip of a strip: the label on one line, selected or not as chon says when drawn.
NutBam* oTab(const QString& label, std::function<bool()> chon, std::function<void()> onTap,
             std::optional<int> cao = std::nullopt);

class DaiTab : public QWidget {
  Q_OBJECT
 public:
  using NhanFn = std::function<QStringList()>;
  using ChonFn = std::function<int()>;
  using TapFn = std::function<void(int)>;

  static constexpr int kCao = 50;
  static constexpr int kTruot = 260;       // px per chevron tap
  static constexpr int kTruotMs = 180;

  DaiTab(NhanFn nhan, ChonFn chon, TapFn onTap, QWidget* parent = nullptr);

  // Reads the labels and the selection again (the chips are made anew only when the labels
  // changed).
  void capNhat();
  QStringList nhan() const { return nhan_; }
  QScrollArea* cuon() const { return cuon_; }
  bool coNutCuon() const;
  QList<NutBam*> chips() const { return chips_; }
  // Scrolls the list by kTruot px in the direction (-1 or +1), clamped to its range.
  void truot(int huong);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void datNutCuon();

  NhanFn nhanFn_;
  ChonFn chonFn_;
  TapFn onTap_;
  QStringList nhan_;
  QList<NutBam*> chips_;
  QList<QWidget*> pads_;
  int chonVe_ = -2;  // the selection the chips were last decorated for
  NutBam* trai_;
  NutBam* phai_;
  QScrollArea* cuon_;
  QWidget* hang_;
  QHBoxLayout* hangLayout_;
  QVariantAnimation* anim_;
};
