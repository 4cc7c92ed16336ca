// The customer display's page: one document with its style and script inline, loading nothing
// else. It asks for "/s" on load and 500 ms after each answer, redraws only when the answer's
// text changed, and inserts every value as text.
#include "print/man_hinh_khach.h"

// Gives the page whose script polls for the order and draws one of three views. Lines in mon bring
// up the list and the totals; without lines, a defined camOn gives the thanks panel, else the
// welcome. The text is compared before it is parsed, so an unchanged answer costs no redraw and
// does not restart the flash of new lines. An answer that is not JSON leaves the picture and cuoi
// alone, so it is tried afresh next time; a failed fetch is swallowed and the timer set again,
// which keeps the page asking after the server stops.
const QByteArray& ManHinhKhach::trang() {
  static const QByteArray t = QByteArray(R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Vantiro customer display</title>
<meta name="viewport" content="width=device-width,initial-scale=1">
<style>
*{box-sizing:border-box;margin:0;padding:0}
html,body{height:100%;overflow:hidden;cursor:none}
body{font-family:"Be Vietnam Pro","Segoe UI",Arial,sans-serif;color:#eef3ff;
 background:linear-gradient(160deg,#0b1d3a 0%,#12326b 55%,#0a1a33 100%);
 display:flex;flex-direction:column;font-size:3.2vh}
#dau{display:flex;justify-content:space-between;align-items:center;padding:2.2vh 3vh;
 font-size:3vh;font-weight:600;color:#b9c8e8;border-bottom:1px solid rgba(255,255,255,.12)}
#ban{color:#fff}
.panel{flex:1;display:flex;flex-direction:column;align-items:center;justify-content:center;text-align:center}
#chao .lon{font-size:9vh;font-weight:700}
#chao .nho{margin-top:2vh;font-size:4vh;color:#b9c8e8}
#camOn .dau{width:16vh;height:16vh;border-radius:50%;background:#2fbf71;color:#fff;font-size:11vh;
 line-height:16vh;margin-bottom:3vh}
#camOn .lon{font-size:7vh;font-weight:700}
#camOn .nho{margin-top:2vh;font-size:4.2vh;color:#cfe0ff}
#ds{flex:1;min-height:0;overflow:hidden;padding:1vh 3vh;display:flex;flex-direction:column;justify-content:flex-end}
.dong{display:flex;align-items:center;gap:2vh;padding:.7vh 1vh;font-size:2.7vh;flex:none;border-bottom:1px solid rgba(255,255,255,.08)}
.dong .sl{min-width:7vh;color:#9fd3ff;font-weight:600}
.dong .ten{flex:1;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.dong .tien{font-variant-numeric:tabular-nums}
.dong.moi{animation:moi 1.2s ease-out}
@keyframes moi{from{background:rgba(47,191,113,.55)}to{background:transparent}}
#chan{padding:1.5vh 3vh 2.5vh;border-top:1px solid rgba(255,255,255,.12)}
.phu{display:flex;justify-content:space-between;color:#b9c8e8;font-size:2.8vh;padding:.4vh 0}
#hop{display:flex;justify-content:space-between;align-items:center;margin-top:1.2vh;padding:1.6vh 2.4vh;
 border-radius:1.6vh;background:rgba(255,255,255,.08)}
#nhanTong{font-size:3.4vh;font-weight:600}
#tong{font-size:7vh;font-weight:800;color:#4be08f;font-variant-numeric:tabular-nums}
#doi{text-align:right;margin-top:.8vh;color:#b9c8e8;font-size:2.8vh}
.an{display:none!important}
</style></head>
<body>
<div id="dau"><span id="quan"></span><span id="ban"></span></div>
<div id="chao" class="panel"><div class="lon" id="chaoChu"></div><div class="nho" id="chaoQuan"></div></div>
<div id="camOn" class="panel an"><div class="dau">&#10003;</div><div class="lon" id="camOnChu"></div><div class="nho" id="daTra"></div></div>
<div id="ds" class="an"></div>
<div id="chan" class="an"><div id="phu"></div>
 <div id="hop"><span id="nhanTong"></span><span id="tong"></span></div><div id="doi"></div></div>
<script>
(function(){
  var cuoi = null, daVe = 0;
  function $(id){ return document.getElementById(id); }
  function chu(x){ return x === undefined || x === null ? "" : String(x); }
  function hien(el, co){ el.classList.toggle("an", !co); }
  function ve(a){
    if (!a || typeof a !== "object") a = {};
    var mon = Array.isArray(a.mon) ? a.mon : [];
    var nhan = a.nhan && typeof a.nhan === "object" ? a.nhan : {};
    var co = mon.length > 0;
    $("quan").textContent = chu(a.quan);
    $("ban").textContent = co ? chu(a.ban) : "";
    hien($("ds"), co); hien($("chan"), co);
    hien($("camOn"), !co && a.camOn !== undefined);
    hien($("chao"), !co && a.camOn === undefined);
    $("chaoChu").textContent = chu(nhan.chao) || "Welcome";
    $("chaoQuan").textContent = chu(a.quan);
    $("camOnChu").textContent = chu(nhan.camOn) || "Thank you!";
    $("daTra").textContent = (chu(nhan.daTra) || "Paid") + ": " + chu(a.camOn);
    if (!co) { daVe = 0; return; }
    var ds = $("ds"); ds.textContent = "";
    var dau = Math.max(0, mon.length - 12);
    for (var i = dau; i < mon.length; i++) {
      var m = mon[i] || {};
      var d = document.createElement("div"); d.className = i >= daVe ? "dong moi" : "dong";
      var sl = document.createElement("span"); sl.className = "sl"; sl.textContent = chu(m.sl) + "\u00d7";
      var ten = document.createElement("span"); ten.className = "ten"; ten.textContent = chu(m.ten);
      var tien = document.createElement("span"); tien.className = "tien"; tien.textContent = chu(m.tien);
      d.appendChild(sl); d.appendChild(ten); d.appendChild(tien); ds.appendChild(d);
    }
    // Few lines start at the top; too many for the height keep the newest in view.
    var dem = document.createElement("div"); dem.style.flex = "1 1 0"; ds.appendChild(dem);
    daVe = mon.length;
    var phu = $("phu"); phu.textContent = "";
    (Array.isArray(a.dong) ? a.dong : []).forEach(function(r){
      var d = document.createElement("div"); d.className = "phu";
      var l = document.createElement("span"); l.textContent = chu(r && r[0]);
      var v = document.createElement("span"); v.textContent = chu(r && r[1]);
      d.appendChild(l); d.appendChild(v); phu.appendChild(d);
    });
    $("nhanTong").textContent = chu(nhan.tong) || "Total";
    $("tong").textContent = chu(a.tong);
    $("doi").textContent = (Array.isArray(a.doi) ? a.doi : []).map(chu).join("\u00a0\u00a0\u00a0");
  }
  function hoi(){
    fetch("/s", {cache: "no-store"}).then(function(r){ return r.text(); }).then(function(t){
      if (t !== cuoi) { var a = null; try { a = JSON.parse(t); } catch (e) { return; } cuoi = t; ve(a); }
    }).catch(function(){}).then(function(){ setTimeout(hoi, 500); });
  }
  ve({});
  hoi();
})();
</script>
</body></html>
)HTML");
  return t;
}
