#pragma once
// A print document (TaiLieuIn): an ordered column of layout blocks (KhoiIn) with margins and a
// font family, all lengths in print dots (the pixels of the drawn image). It measures itself
// for a width, splits itself into pages, draws itself on a QPainter and renders itself into an
// image, which in_anh turns into ESC/POS raster bytes.
//
// Blocks are immutable once made and are shared by the pages cut from a document. A block's
// cao(w) is exactly the advance the document gives it while drawing (nothing is cached: each
// call lays its texts out again). Everything runs on the UI thread: the current font is one
// process-wide value that every entry point of TaiLieuIn sets to its document's font first.
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QTextLayout;

enum class CanLe { trai, giua, phai };

// A text style: size in dots, bold, underline, struck through, italic.
struct KieuIn {
  double co = 22;
  bool dam = false;
  bool gach = false;
  bool ngang = false;
  bool nghieng = false;
  // The font of the style in the current font family (with its fallbacks).
  QFont font() const;
};

// A text laid out at a width: its box (width, height) and its first baseline.
class VanBanIn {
 public:
  VanBanIn() = default;
  double rong() const { return rong_; }
  double cao() const { return cao_; }
  double duongChan() const { return chan_; }
  // Draws the text with its box's top-left corner at (x, y).
  void ve(QPainter& p, double x, double y) const;

 private:
  friend VanBanIn lamVanBan(const QString&, const KieuIn&, double, CanLe);
  std::shared_ptr<QTextLayout> layout_;
  KieuIn kieu_;
  double rong_ = 0, cao_ = 0, chan_ = 0, x0_ = 0;
};

namespace in_anh {
// The font family of the document being measured or drawn.
QString& fontHienTai();
KieuIn kieuIn(double co, bool dam = false, bool gach = false, bool ngang = false);
// text laid out left to right, wrapped at word boundaries (a word longer than the width is
// broken), at most max(w, 1) wide. Left: as wide as its longest line; centre and right: w wide.
VanBanIn tp(const QString& chu, const KieuIn& kieu, double w, CanLe can = CanLe::trai);
}  // namespace in_anh

// A layout block.
class KhoiIn {
 public:
  virtual ~KhoiIn() = default;
  // The height at width w.
  virtual double cao(double w) const = 0;
  // Draws at (x, y), w wide; a picture appends its destination rectangle to vungAnh.
  virtual void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const = 0;
};
using KhoiPtr = std::shared_ptr<const KhoiIn>;

struct KhoiChu final : KhoiIn {
  QString chu;
  double co;
  bool dam, gach;
  CanLe can;
  double duoi;
  KhoiChu(QString chu, double co, bool dam = false, bool gach = false, CanLe can = CanLe::trai, double duoi = 0)
      : chu(std::move(chu)), co(co), dam(dam), gach(gach), can(can), duoi(duoi) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;
};

struct KhoiNhanGiaTri final : KhoiIn {
  QString nhan, giaTri;
  double co, tyLeNhan;
  bool dam, gach;
  KhoiNhanGiaTri(QString nhan, QString giaTri, double co, double tyLeNhan, bool dam = false, bool gach = false)
      : nhan(std::move(nhan)), giaTri(std::move(giaTri)), co(co), tyLeNhan(tyLeNhan), dam(dam), gach(gach) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;

 private:
  double rongNhan(double w) const;
};

// A totals row: label and value both right-aligned; the value never breaks (the label gives
// way).
struct KhoiTong final : KhoiIn {
  QString nhan, giaTri;
  double co;
  bool dam, gach;
  KhoiTong(QString nhan, QString giaTri, double co, bool dam = false, bool gach = false)
      : nhan(std::move(nhan)), giaTri(std::move(giaTri)), co(co), dam(dam), gach(gach) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;

 private:
  struct Do {
    double a;     // where the value's box starts
    double yGia;  // the value's top: 0 beside the label, the label's height below it
    VanBanIn nhan, gia;
    double yNhan = 0;  // the label's top: a shrunk label sits on the value's baseline
  };
  Do doTong(double w) const;
};

// A table column. A left-aligned column holds words (a name) and gives way first when the row
// is short of room; the others hold numbers, which never break while the table can help it.
struct CotBang {
  CanLe can = CanLe::trai;
  double flex = 1;
  QString ten;
};

struct KhoiBang final : KhoiIn {
  QList<CotBang> cot;
  QList<QStringList> hang;
  double co;
  bool dam, gach;
  bool hienDau = true;
  QString keBang;  // "luoi" grid, "ngang" rules between rows, anything else none
  std::optional<QList<std::optional<QString>>> ghiChu;  // one note per row, by index
  // The heading repeated after a page break. A table printed a row a block: every row takes the
  // heading's columns, measured over the whole table (its hangDo).
  std::shared_ptr<const KhoiBang> dauLai;
  QList<QStringList> hangDo;  // rows measured for the columns but not drawn (a heading's table)
  KhoiBang(QList<CotBang> cot, QList<QStringList> hang, double co, bool dam, bool gach, bool hienDau, QString keBang,
           std::optional<QList<std::optional<QString>>> ghiChu = std::nullopt,
           std::shared_ptr<const KhoiBang> dauLai = nullptr)
      : cot(std::move(cot)), hang(std::move(hang)), co(co), dam(dam), gach(gach), hienDau(hienDau),
        keBang(std::move(keBang)), ghiChu(std::move(ghiChu)), dauLai(std::move(dauLai)) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;

  // The layout of the columns at a width: each column's width, the gap before every column but
  // the first, and the text size of the cells.
  struct CotDo {
    QList<double> c;
    double g = 2;
    double co = 0;
  };
  // Column widths: the flex shares of w, widened where a column's widest word (heading
  // included) and its gap would not fit. Short of room, the word columns give way (their words
  // wrap, then break, down to about eight digits), then the whole table's text shrinks (down
  // to 12 dots), then the word columns narrow to some three digits, so that amounts keep whole;
  // the gap is a digit's width throughout. Kept for the last font and width asked.
  CotDo rongCot(double w) const;

 private:
  struct Hang {
    QList<VanBanIn> o;
    std::optional<VanBanIn> note;
    double caoO = 0, cao = 0;
  };
  // Each column's widest word plus one dot (0 for none) and the gap, at a text size.
  struct Tu {
    QList<double> tu;
    double khe = 2, so = 1;  // the gap, a digit's width
  };
  Tu doTu(double size) const;
  CotDo tinhCot(double w) const;
  mutable QString doFont_;
  mutable double doW_ = -1;
  mutable CotDo do_;
  double dem() const { return keBang == QLatin1String("luoi") ? 6 : 0; }
  Hang hangIn(int i, const CotDo& c) const;
  QList<VanBanIn> dau(const CotDo& c) const;
};

struct KhoiQr final : KhoiIn {
  QString qr;
  double kichThuoc, co;
  QString nhan;
  CanLe can;
  KhoiQr(QString qr, double kichThuoc, double co, QString nhan = {}, CanLe can = CanLe::giua)
      : qr(std::move(qr)), kichThuoc(kichThuoc), co(co), nhan(std::move(nhan)), can(can) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;
};

// The QR matrix of a text (byte mode, level M, the smallest version): n rows of n modules,
// true for dark; none when the text is empty or too long.
std::optional<QList<QList<bool>>> maTranQr(const QString& text);

// A picture drawn at one size, scaled to it once (ahead of time by TaiLieuIn, off the UI loop,
// else at its first draw) and then only copied: a raster drawn band by band or a preview painted
// again does not scale it again.
class AnhDaThu {
 public:
  // The picture at the size (whole dots), scaled now unless it already is.
  const QImage& theo(const QImage& goc, QSize co) const;
  void dat(QSize co, QImage anh) const { co_ = co, anh_ = std::move(anh); }

 private:
  mutable QSize co_;
  mutable QImage anh_;
};

struct KhoiAnh final : KhoiIn {
  QImage anh;
  double rongToiDa;
  KhoiAnh(QImage anh, double rongToiDa) : anh(std::move(anh)), rongToiDa(rongToiDa) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;
  // The size the picture is drawn at width w (empty when nothing is drawn).
  QSize coVe(double w) const;
  AnhDaThu daThu;

 private:
  double rongVe(double w) const;
};

// The store header: the logo beside a column of blocks.
struct KhoiDauQuan final : KhoiIn {
  QImage anh;
  QList<KhoiPtr> khoi;
  double tyLe, rongToiDa;
  KhoiDauQuan(QImage anh, QList<KhoiPtr> khoi, double tyLe, double rongToiDa)
      : anh(std::move(anh)), khoi(std::move(khoi)), tyLe(tyLe), rongToiDa(rongToiDa) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;
  // The size the logo is drawn at width w (empty when nothing is drawn).
  QSize coVe(double w) const;
  AnhDaThu daThu;

 private:
  struct Do {
    double a, b, t, s, m;
  };
  Do doKich(double w) const;
};

// A kitchen item: quantity, a small " x ", the name wrapping under itself.
struct KhoiMonBep final : KhoiIn {
  QString sl, ten;
  double co;
  bool dam, gach, ngang;
  KhoiMonBep(QString sl, QString ten, double co, bool dam = false, bool gach = false, bool ngang = false)
      : sl(std::move(sl)), ten(std::move(ten)), co(co), dam(dam), gach(gach), ngang(ngang) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;
};

// A rule with a centred caption.
struct KhoiPhanCach final : KhoiIn {
  QString chu;
  double co;
  bool dam, gach;
  KhoiPhanCach(QString chu, double co, bool dam = false, bool gach = false)
      : chu(std::move(chu)), co(co), dam(dam), gach(gach) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;
};

struct KhoiKe final : KhoiIn {
  bool dut = false, doi = false;
  KhoiKe(bool dut = false, bool doi = false) : dut(dut), doi(doi) {}
  double cao(double) const override { return doi ? 18 : 12; }
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;
};

// Two sides of one line: left text, right text always bold and ending at the right margin.
struct KhoiHaiBen final : KhoiIn {
  QString trai, phai;
  double co;
  bool dam, gach;
  KhoiHaiBen(QString trai, QString phai, double co, bool dam = false, bool gach = false)
      : trai(std::move(trai)), phai(std::move(phai)), co(co), dam(dam), gach(gach) {}
  double cao(double w) const override;
  void ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const override;
};

struct KhoiCach final : KhoiIn {
  double khoang;
  explicit KhoiCach(double khoang) : khoang(khoang) {}
  double cao(double) const override { return khoang; }
  void ve(QPainter&, QList<QRectF>&, double, double, double) const override {}
};

template <typename K, typename... A>
KhoiPtr khoi(A&&... a) {
  return std::make_shared<const K>(std::forward<A>(a)...);
}

// A rendered document: the image and the picture areas (photographs) in it.
struct AnhTaiLieu {
  QImage anh;
  QList<QRectF> vungAnh;
};

class TaiLieuIn {
 public:
  QList<KhoiPtr> khoi;
  double le = 16;
  double lePhai = 16;
  double tren = 8;
  double duoi = 12;
  QString font = QStringLiteral("Segoe UI");

  TaiLieuIn() = default;
  explicit TaiLieuIn(QList<KhoiPtr> khoi) : khoi(std::move(khoi)) {}

  // tren + duoi + every block's height at the inner width W - le - lePhai.
  double cao(double W) const;
  // Draws the whole document on a white ground W wide (P high, else the document's height);
  // with both P and a label, the label right-aligned in the bottom margin. Nothing is clipped.
  // The picture areas the blocks appended.
  QList<QRectF> ve(QPainter& p, double W, std::optional<double> caoTrang = std::nullopt,
                   std::optional<QString> soTrang = std::nullopt) const;
  // Pages W wide and P high: a space never starts a page, a table row that breaks repeats its
  // heading, a block taller than a page stands alone on one. Always at least one page.
  QList<TaiLieuIn> chiaTrang(double W, double P) const;
  // The document drawn into an image W dots wide and caoTrang (else the document's height,
  // rounded up) high.
  AnhTaiLieu veAnh(int W, std::optional<int> caoTrang = std::nullopt, std::optional<QString> soTrang = std::nullopt) const;
  QCoro::Task<AnhTaiLieu> anh(int W, std::optional<int> caoTrang = std::nullopt,
                              std::optional<QString> soTrang = std::nullopt) const;
  // Scales every picture of the document to the size it is drawn at width W, once, on a worker
  // thread; drawing then only copies them.
  QCoro::Task<> thuAnh(int W) const;
  // The ESC/POS raster bytes of the document rendered W dots wide.
  QByteArray rasterNgay(int W) const;
  QCoro::Task<QByteArray> lenhRaster(int W) const;
};
