#pragma once
// The template preview: a template filled with the sample order, drawn as the printer prints
// it, under its heading. XemTruoc is given the decoded logo; XemTruocMau decodes the
// template's logo itself.
//
// The preview keeps nothing between updates but what it drew: each dat() composes the template
// anew (text lines, kitchen rows, or the drawn document and its pages) and the paper is laid out
// again for the pane's width whenever that changes.
#include <optional>

#include <QImage>
#include <QList>
#include <QWidget>

#include "print/dong_hoa_don.h"
#include "print/dong_in.h"
#include "print/mau_hoa_don.h"
#include "print/xem_truoc_mau.h"

class QScrollArea;
class Text;

namespace xem_truoc {
class Giay;
}

class XemTruoc : public QWidget {
  Q_OBJECT
 public:
  explicit XemTruoc(QWidget* parent = nullptr);

  // The template (read, never changed), the bill shown (an order's, or the sample), the decoded
  // logo (used only while the template's "logo" line is shown).
  void dat(const MauHoaDon& mau, const HoaDonThu& hoaDon, const std::optional<QImage>& logo);

  xem_truoc_mau::Kieu kieu() const { return kieu_; }
  // The heading as shown.
  QString tieuDe() const;
  // The character size of the text views and the scale of the drawn ones, for the pane now.
  double coKyTu() const;
  double tyLe() const;
  // The text lines or the page captions drawn now, and the page labels (for checks).
  QStringList dongChu() const;
  QStringList chuThichTrang() const;
  QStringList nhanTrang() const;
  // The logo drawn on the bill (none without a shown "logo" line).
  bool coLogo() const { return coLogo_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class xem_truoc::Giay;
  void boTri();

  Text* tieuDe_;
  QScrollArea* cuon_;
  xem_truoc::Giay* giay_;
  xem_truoc_mau::Kieu kieu_ = xem_truoc_mau::Kieu::anh;
  int soCot_ = 42;
  int dongCuoi_ = 0;
  int W_ = 576;
  QList<DongIn> dongHd_;
  QList<QList<DoanBep>> dongBep_;
  QImage anh_;                 // the graphic view's document
  QList<QImage> trang_;        // the page view's pages
  QStringList nhanTrang_;
  bool coLogo_ = false;
};

// The preview of a template with its own logo loading: the printer settings show it beside
// their settings.
class XemTruocMau : public QWidget {
  Q_OBJECT
 public:
  XemTruocMau(const MauHoaDon& mau, const HoaDonThu& hoaDon, QWidget* parent = nullptr);
  // A new template: its logo is decoded again only when its logo text differs.
  void datMau(const MauHoaDon& mau);
  XemTruoc* xemTruoc() const { return xem_; }
  // Decodes started (for checks).
  int soLanNap() const { return soNap_; }

 private:
  void nap();
  void ve();

  MauHoaDon mau_;
  HoaDonThu values_;
  std::optional<QImage> logo_;
  XemTruoc* xem_;
  int soNap_ = 0;
  int the_ = 0;  // the latest decode; older answers are dropped
};
