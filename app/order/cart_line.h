#pragma once
// One line of a table's open order, its discount, its shown text, its time billing and its JSON
// form inside the table JSON.
#include <optional>

#include <QDateTime>
#include <QString>

#include "base/doc_json.h"
#include "order/tinh_gio.h"

struct CartLine {
  // The sent quantity of a timed line: the kitchen never counts it as waiting, and any sent
  // quantity from here up marks a line as timed.
  static constexpr qint64 kSentTinhGio = qint64(1) << 30;

  // The constructor's named arguments.
  // (Every member has an initializer, so designated initializers may leave any out.)
  struct Them {
    QString category{};
    double reduction = 0;  // stored as giamTien
    double giamPt = 0;
    QString note{};
    std::optional<qint64> sentQty{};  // none is 0
    qint64 billQty = 0;
    QString uid{};  // empty: a new random UUID
    std::optional<QDateTime> gioBatDau{};
    std::optional<QDateTime> gioKetThuc{};
    std::optional<LuatGio> luatGio{};
  };

  CartLine(QString productId, QString variationId, QString name, qint64 qty, double price);
  CartLine(QString productId, QString variationId, QString name, qint64 qty, double price, Them them);

  QString productId;
  QString variationId;
  QString name;
  QString category;
  QString uid;
  double price = 0;
  qint64 qty = 0;
  double giamPt = 0;    // percent discount; above 0 puts the line in percent mode
  double giamTien = 0;  // amount discount, used only when giamPt is not above 0
  QString note;
  qint64 sentQty = 0;   // quantity on kitchen tickets
  qint64 billQty = 0;   // quantity on a printed bill
  std::optional<QDateTime> gioBatDau;   // start of a timed line
  std::optional<QDateTime> gioKetThuc;  // stop of a timed line; none while it runs
  std::optional<LuatGio> luatGio;

  // Both a start and a rule: the quantity follows the minutes used.
  bool coTinhGio() const { return gioBatDau && luatGio; }
  // price x qty (not rounded).
  double thanhTien() const { return price * double(qty); }
  // The line discount: the rounded percent of price x qty in percent mode, else the stored
  // amount; never more than the line's amount (price x qty, 0 when that is negative).
  double reduction() const;
  // The name, with " (" time · note ")" when there is either; with lap the name and the note
  // each an isolated run (ky_tu_dieu_khien::coLap), for a screen that shows the text in one box.
  QString display(std::optional<QDateTime> luc = std::nullopt, bool lap = false) const;
  // "" for an untimed line; else "HH:mm–HH:mm · 1h15′", the stop as "…" while running. The
  // minutes are counted up to luc (none: now).
  QString moTaGio(std::optional<QDateTime> luc = std::nullopt) const;
  // Minutes used: from the start to the stop, else to luc, else to now; 0 for an untimed line.
  qint64 phutDung(std::optional<QDateTime> luc = std::nullopt) const;
  // Sets qty to the billable units at luc (none: now); whether qty changed. False for an
  // untimed line. Neither redraws nor saves.
  bool capNhatGio(std::optional<QDateTime> luc = std::nullopt);

  // The line object of the table JSON.
  Json sangJson() const;
  // A new line from a line object, its quantity recomputed at luc when it is timed. Throws
  // LoiDinhDang when "qty" or "price" is no number, or "sentQty", "billQty", "reduction" or
  // "redPct" is there but no number (a number out of the 64-bit range counts as none).
  static CartLine tuJson(const Json& o, std::optional<QDateTime> luc = std::nullopt);
  // Takes the values of a line read again (tuJson) under the same uid: everything but the
  // identity, the name and the category; then recomputes a timed quantity at luc.
  void nhanTu(const CartLine& doc, std::optional<QDateTime> luc = std::nullopt);

  bool operator==(const CartLine&) const = default;
};
