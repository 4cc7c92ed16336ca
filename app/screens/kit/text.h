#pragma once
// The translating text element: shows its English text in the language in force.
// A styled span (rich text) is shown as it is, untranslated. Colours are read when drawn,
// so a palette switch redraws the text in the new colours.
#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

class Text : public QWidget {
  Q_OBJECT
 public:
  // overflow: show all (never narrower), clip, ellipsis, a smaller font (then an ellipsis)
  enum class Tran { Hien, Cat, BaCham, Thu };
  using MauFn = std::function<QColor()>;

  explicit Text(const QString& text = QString(), QWidget* parent = nullptr);
  // A styled span, shown untranslated.
  static Text* span(const QString& html, QWidget* parent = nullptr);

  void setText(const QString& text);
  // A text in one of its meanings (ngon_ngu::theoNghia); a plain setText drops the meaning.
  void setText(const QString& text, const QString& nghia);
  QString text() const { return text_; }
  QString nghia() const { return nghia_; }
  // The text as drawn now.
  QString hienThi() const;
  void setSpan(const QString& html);

  // Text colour; by default the main text colour of the active palette.
  void setMau(MauFn colour);
  void setMau(const QColor& colour);
  QColor mau() const;
  // Font in pixels and weight.
  void setCo(int pixels);
  void setDam(QFont::Weight weight);
  void setCanh(Qt::Alignment alignment);
  Qt::Alignment canh() const { return canh_; }
  void setTran(Tran overflow);
  void setSoDong(int maxLines);  // 0: no limit
  void setXuongDong(bool wrap);

  // The font the text is drawn in at its width: smaller while a shrinking text is wider.
  QFont fontVe() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

  // Marks every widget for redrawing (after a language switch).
  static void veLaiTatCa();
  // Redraws everything at every language switch from now on (installed once).
  static void theoDoiNgonNgu();

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;

 private:
  QStringList dong(int width, bool elide, const QFont& f) const;
  QStringList dong(int width, bool elide) const { return dong(width, elide, font()); }
  QSize tuNhien() const;

  // The natural size and the line counts of the last widths asked, with what they were
  // measured from: a layout asks the same questions many times over, and each answer shapes the
  // text again.
  struct DoTuNhien {
    QString chu;
    QFont font;
    bool span = false;
    int soDong = 0;
    QSize kq;
  };
  struct DoCao {
    QString chu;
    QFont font;
    int rong = 0;
    int soDong = 0;
    qsizetype kq = 0;
  };
  mutable std::optional<DoTuNhien> doTuNhien_;
  // A layout pass asks at several widths in turn (its minimum, its hint, the width it gives):
  // four kept answers, so that such a round finds them all again.
  static constexpr int kDoCao = 4;
  mutable std::optional<DoCao> doCao_[kDoCao];
  mutable int doCaoMoi_ = 0;  // the slot written next

  QString text_;
  QString nghia_;
  bool span_ = false;
  MauFn mau_;
  Qt::Alignment canh_ = Qt::AlignLeft | Qt::AlignVCenter;
  Tran tran_ = Tran::Hien;
  int soDong_ = 0;
  bool xuongDong_ = false;
};
