#pragma once
// The sales screen's in-memory catalog: one item per sellable variation, grouped by category,
// with the barcode index and the favourite groups turned into product-group tabs. Built whole by
// every load, never updated item by item; the items are shared, read-only objects, made in
// blocks of several hundred (one item kept elsewhere keeps its block).
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "db/tables.h"
#include "order/nhom_yeu_thich.h"

class AnhMon;
class AppDb;

// One catalog item.
struct Prod {
  QString productId;
  QString variationId;  // the identity in favourite groups, stock and order lines
  QString name;         // the product's, else the variation's, else "SP"
  QString category;     // the product's, else "Other"
  double price = 0;     // the variation's sell price
  std::optional<QString> image;  // the product's picture name
  bool operator==(const Prod&) const = default;
};
using ProdPtr = std::shared_ptr<const Prod>;

// Item lists by name, the names in the order they were first added.
class MonTheoNhom {
 public:
  // The list of a name, added at the end when missing.
  QList<ProdPtr>& nhom(const QString& ten);
  // The list of a name, or null.
  const QList<ProdPtr>* tim(const QString& ten) const;
  bool contains(const QString& ten) const { return viTri_.contains(ten); }
  const QStringList& ten() const { return ten_; }
  qsizetype size() const { return ten_.size(); }
  bool isEmpty() const { return ten_.isEmpty(); }

 private:
  friend class Catalog;
  QStringList ten_;
  QHash<QString, qsizetype> viTri_;
  QList<QList<ProdPtr>> ds_;
};

// The barcode index: key -> item, a later row winning over an earlier one of the same key. Filled
// row by row (the keys' code units appended to one buffer), then made searchable once by
// xong(), which sorts by the keys' hashes with a radix sort: the build is linear in the rows and
// writes no large table at random places. Copies share the built index.
class ChiMucMaVach {
 public:
  // The item of a key, or null (also before xong()).
  ProdPtr value(QStringView ma) const;
  ProdPtr value(const QString& ma) const { return value(QStringView(ma)); }
  bool contains(const QString& ma) const { return bool(value(ma)); }
  // Every key once, in no set order.
  QStringList keys() const;
  qsizetype size() const { return d_ ? qsizetype(d_->muc.size()) : 0; }
  bool isEmpty() const { return size() == 0; }

 private:
  friend class Catalog;
  struct Muc {
    quint32 bam;   // the key's hash
    quint32 dau;   // the key's first code unit in chu
    quint32 dai;   // its length
    quint32 hang;  // its item in mon
  };
  struct Data {
    std::vector<char16_t> chu;
    std::vector<Muc> muc;  // sorted by bam, then by key, one per key, after xong()
    QList<ProdPtr> mon;    // the catalog's items in read order (shared with it)
    size_t seed = 0;
    bool xong = false;
  };
  std::shared_ptr<Data> d_;
  Data& sua();
  void reserve(qsizetype n);
  // Adds the key at the end of chu from dau on for item hang; an empty key adds nothing.
  void themCuoi(size_t dau, qsizetype hang);
  void them(QStringView ma, qsizetype hang);
  void xong(QList<ProdPtr> mon);
  std::u16string_view khoa(const Muc& m) const { return {d_->chu.data() + m.dau, m.dai}; }
};

// One service a hotel room bill may charge.
struct MonDichVu {
  std::optional<qint64> productId;    // none when the id is no decimal integer
  std::optional<qint64> variationId;
  QString name;
  QString group;
  double price = 0;
  std::optional<QString> picture;     // full path of an existing picture file
  bool operator==(const MonDichVu&) const = default;
};

class Catalog {
 public:
  // The empty catalog the screen starts with.
  Catalog() = default;

  // Builds the items from whole tables in their row order: deleted variations are left out
  // (a product row's own deletion is not consulted); each category list sorted by name; the
  // barcode index keyed by the trimmed, lower-case barcode, a later row winning. The favourite
  // groups are not applied (dsNhom holds the sorted categories).
  static Catalog tuBang(QList<Variation> bienThe, QList<Product> sanPham);
  // The load: opens the store's picture folder when both ids are given, then reads the joined
  // rows in one statement, making the items on the database worker and sorting them on a pool
  // thread. None when a step fails (the caller keeps what it shows). The
  // caller applies its favourite groups to the result when it takes it, so that the groups in
  // force at that moment count.
  static QCoro::Task<std::optional<Catalog>> nap(std::shared_ptr<AppDb> db, AnhMon* anhMon,
                                                 std::optional<qint64> businessId,
                                                 std::optional<qint64> franchiseId);

  // Rebuilds catalog, dsNhom and dsNhomYeuThich from the categories and the groups: every
  // group with at least one sold item becomes a tab (its items by name; a name that clashes with
  // a category or an earlier tab gets "★ " in front, again for each clash); with at least one
  // such tab the tabs are those alone, the categories following them in catalog only.
  void apDungYeuThich(const NhomYeuThich& nhomYeuThich);

  // At least one list of catalog is not empty.
  bool coMonDeBan() const;
  // Every item once: the tabs in order, then the remaining sorted categories.
  QList<ProdPtr> dsMonTatCa() const;
  // The room services: the items of the tabs, then of the other lists of catalog in their
  // order, each once; picture paths checked on a pool thread against anhMon's open folder.
  QCoro::Task<QList<MonDichVu>> monChoPhong(const AnhMon* anhMon) const;

  MonTheoNhom monTheoNhom;          // items by category, categories in order of first appearance
  QStringList dsNhomHang;           // the categories, sorted
  ChiMucMaVach theoMaVach;          // trimmed lower-case barcode -> item
  MonTheoNhom catalog;              // what the tabs and the search draw from
  QStringList dsNhom;               // the product-group tab names
  QStringList dsNhomYeuThich;       // the favourite-group tabs shown

 private:
  // The build: rows added in read order, then the lists sorted and the names filled in.
  struct KhoMon;  // the block the next items are made in
  void them(DongMonBan&& dong, KhoMon& kho);
  // Every item in the order read, which is their order in memory: a walk in this order finds
  // items by a field without a jump to another place of the heap for each.
  QList<ProdPtr> theoDong_;
  // The variation id's hash of each item of theoDong_, at the same place: the favourite walk
  // reads this array alone and looks at an item only where its hash is one of the pinned ids'.
  QList<quint32> bamDong_;
  void themDong(const ProdPtr& p);
  struct NhomTho;  // the categories met so far, by their bytes
  void themTho(const DongMonBanTho& dong, NhomTho& nhom);
  void xong();
};
