#pragma once
// The room board of the Hotel tab: floor bar, filters and counters, error band, today's
// arrivals, the rooms by floor as coloured tiles, and the legend; with what a tap, a long press
// or an arrival chip does. The data and its life (load, cache, refresh, prefetch) are
// hotel/bang_phong's; the tiles are made once per room and updated in place, so a search
// keystroke only shows and hides them.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPixmapCache>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "hotel/bang_phong.h"
#include "screens/kit/mo_nhanh.h"

class Notifier;
class PosApi;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Text;
class DongGoi;

// One room tile, drawn by itself from the room it holds.
class OPhongVe : public QWidget {
  Q_OBJECT
 public:
  explicit OPhongVe(QWidget* parent = nullptr);
  void datPhong(const OPhong& p, bool chon);
  // Drawn at 55 % while the board is offline.
  void setMo(bool mo);
  const OPhong& phong() const { return p_; }
  // The room's search fields in lower case, made when the room is set.
  const QStringList& chuTim() const { return chuTim_; }
  bool chon() const { return chon_; }
  QSize sizeHint() const override { return {150, 116}; }
  // Draws the tile at its size; paintEvent shows it from a picture kept in the pixmap cache
  // while the room, the look (palette, language, font, scale) and the size stay.
  void ve(QPainter& g);

  std::function<void()> onTap, onLongPress, onTruoc;  // onTruoc: pointer entered or pressed

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void boAnh();
  OPhong p_;
  QStringList chuTim_;
  QPixmapCache::Key anh_;
  QString khoaAnh_;
  bool chon_ = false;
  bool mo_ = false;
  bool longFired_ = false;
  QTimer* long_;
};

class ManHinhPhong : public QWidget {
  Q_OBJECT
 public:
  struct ThamSo {
    PosApi* api = nullptr;
    QString tuKhoa;                               // trimmed, lower case
    std::function<void(qint64)> moLuotO;          // show that stay in the room bill panel
    std::optional<qint64> luotOChon;              // the stay shown there now
    Notifier* lamMoi = nullptr;                   // every change reloads the board
    std::function<void(QString)> moWebQuanLy;     // the management web at a target
    std::function<void()> khiDoi;                 // something changed on the server
    std::optional<QString> khoaNho;               // the store id, the key of the last board
    std::function<void(QString)> bao;             // a short message at the foot of the screen
  };

  explicit ManHinhPhong(ThamSo thamSo, QWidget* parent = nullptr);
  ~ManHinhPhong() override;

  // Updates from the sales screen: a new search text or selected stay apply at once.
  void setTuKhoa(const QString& tuKhoa);
  void setLuotOChon(std::optional<qint64> stayId);
  void setLamMoi(Notifier* lamMoi);

  BangPhong& bang() { return *bang_; }
  // Redraws the rooms for the present filters (what a keystroke of the search costs).
  void veLaiPhong();
  QList<OPhongVe*> oHien() const;

  // The actions, awaited (the tests drive them).
  QCoro::Task<> bamPhong(OPhong p);
  QCoro::Task<> doiBuong(OPhong p);
  QCoro::Task<> nhanPhong(OPhong p, bool ep = false, std::optional<qint64> lineId = std::nullopt);
  QCoro::Task<> bamKhachDen(KhachDen k);
  // The booking list ("upcoming", "today" or "all") and one booking's detail; a change reloads
  // the board and tells the sales screen. Both work also while the board is offline.
  QCoro::Task<> moDatPhong(QString loc = QStringLiteral("upcoming"));
  QCoro::Task<> moChiTietDon(qint64 donId);
  // Opens one board dialog; the timer's reload waits while it is open.
  QCoro::Task<std::optional<QVariant>> mo(mo_nhanh::Builder builder);

  static QString tinMatMang() {
    return QStringLiteral("No connection to the server — room actions are paused until it is back.");
  }

 private:
  void veLai();
  void veThanhTang();
  void veThanhSo();
  void veKhachDen();
  void bao(const QString& text);
  QCoro::Task<> hopBao(QString tieuDe, QString noiDung);

  ThamSo ts_;
  BangPhong* bang_;
  QMetaObject::Connection ngheLamMoi_;
  QWidget* thanhTang_ = nullptr;
  QWidget* thanhSo_ = nullptr;
  QWidget* daiLoi_ = nullptr;
  Text* daiLoiChu_ = nullptr;
  QWidget* daiKhachDen_ = nullptr;
  QStackedWidget* than_ = nullptr;
  Text* loiTrang_ = nullptr;
  QWidget* nutThuLai_[2] = {};
  QScrollArea* cuon_ = nullptr;
  QWidget* ds_ = nullptr;
  QVBoxLayout* dsLayout_ = nullptr;
  struct Tang {
    QWidget* khung;
    Text* tieuDe;
    DongGoi* luoi;
  };
  QHash<QString, Tang> tang_;
  QHash<qint64, OPhongVe*> o_;
  // The tiles in board order with their floor's place in tenTang_ (the floors in order of first
  // appearance): what a keystroke and oHien walk, without a lookup by id or floor name for each
  // tile.
  struct OTang {
    OPhongVe* o;
    int tang;
  };
  QList<OTang> dsO_;
  QStringList tenTang_;
  QStringList cacTang_;
};
