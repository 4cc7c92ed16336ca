#pragma once
// The translating text element: shows its English text in the language in force.
// A styled span (rich text) is shown as it is, untranslated. Colours are read when drawn,
// so a palette switch redraws the text in the new colours.
#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QPainter;

class Text : public QWidget {
  Q_OBJECT
 public:
  enum class Tran { Hien, Cat, BaCham };  // overflow: show all (never narrower), clip, ellipsis
  using MauFn = std::function<QColor()>;

  explicit Text(const QString& text = QString(), QWidget* parent = nullptr);
  // A styled span, shown untranslated.
  static Text* span(const QString& html, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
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
  QStringList dong(int width, bool elide) const;
  QStringList dongMoi(const QString& s, int width, bool elide) const;
  QSize tuNhien() const;

  // The lines and the natural size last worked out, for the text, font and settings they were
  // worked out with (a layout asks the same widths again and again; shaping is the cost).
  struct Nho {
    QString chu;
    QFont font;
    bool span = false, xuongDong = false;
    int soDong = 0;
    struct Dong {
      int width;
      bool elide;
      QStringList lines;
    };
    QList<Dong> dong;
    std::optional<QSize> tuNhien;
  };
  // The kept figures, emptied first when what they were worked out from has changed.
  Nho& nho(const QString& s) const;
  mutable Nho nho_;

  QString text_;
  bool span_ = false;
  MauFn mau_;
  Qt::Alignment canh_ = Qt::AlignLeft | Qt::AlignVCenter;
  Tran tran_ = Tran::Hien;
  int soDong_ = 0;
  bool xuongDong_ = false;
};
