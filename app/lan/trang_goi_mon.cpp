// The tablet ordering page: one HTML document with its style and script inline, served unchanged
// by GoiMonTablet. It loads nothing else. Texts are English; every text from the server or the
// user is escaped before it goes into the page. Its one script and one style sheet are inline
// and it has no inline style or handler attributes, so the content policy allows exactly those
// two by their hashes.
#include "lan/goi_mon_tablet.h"

#include <QCryptographicHash>

namespace {

// The script's send() gives a cart an id, keep() writes id and cart to localStorage, and then the
// POST leaves with the same id as req_id. A timeout after 15000 ms or a 500 leaves the entry and
// S.frozen in place, so a second tap sends the same cart under the same id. A 409 removes the
// entry and unfreezes the cart, and the next edit drops the id. A 401 does the same unless an
// earlier try of that id is still unsettled. Without the write first, a reload during the POST
// would lose the id.
constexpr char kTrang[] = R"VPHTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, maximum-scale=1">
<link rel="icon" href="data:,">
<title>Vantiro POS · Order</title>
<style>
*{box-sizing:border-box}
html,body{margin:0;padding:0}
body{font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;background:#f3f4f6;color:#1f2937;font-size:16px}
header{position:fixed;top:0;left:0;right:0;height:52px;display:flex;align-items:center;gap:10px;padding:0 12px;background:#1e3a5f;color:#fff;z-index:10}
header b{font-size:17px;white-space:nowrap}
header #who{flex:1;text-align:right;opacity:.85;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
header button{background:transparent;color:#fff;border:1px solid rgba(255,255,255,.6);border-radius:8px;padding:6px 10px;font-size:14px}
#alerts{position:fixed;top:0;left:0;right:0;z-index:100}
#alerts div{background:#c62828;color:#fff;font-weight:700;padding:12px 14px;border-bottom:1px solid #8e0000;cursor:pointer}
main{padding:64px 12px 96px;max-width:1100px;margin:0 auto}
section[hidden],[hidden]{display:none!important}
h2{margin:8px 0 6px}
.card{background:#fff;border-radius:12px;padding:16px;box-shadow:0 1px 3px rgba(0,0,0,.12);max-width:420px;margin:24px auto}
input{font-size:17px;padding:11px 12px;border:1px solid #cbd5e1;border-radius:10px;width:100%;background:#fff;color:#111}
.card input{margin:8px 0}
button{font-size:16px;border:0;border-radius:10px;padding:11px 14px;background:#e5e7eb;color:#111;cursor:pointer;touch-action:manipulation}
button:disabled{opacity:.45;cursor:default}
.pri{background:#1d6fd8;color:#fff;font-weight:600}
.go{background:#2e7d32;color:#fff;font-weight:600}
.msg{margin:8px 0;min-height:0}
.msg .ok{background:#e6f4ea;color:#1b5e20;border:1px solid #a5d6a7;padding:10px 12px;border-radius:10px}
.msg .err{background:#fdecea;color:#b71c1c;border:1px solid #f5a3a3;padding:10px 12px;border-radius:10px}
.msg .wait{background:#eef2ff;color:#1e3a8a;border:1px solid #c7d2fe;padding:10px 12px;border-radius:10px}
.tabs{display:flex;gap:8px;overflow-x:auto;padding:4px 0 8px}
.tabs button{white-space:nowrap;background:#fff;border:1px solid #cbd5e1}
.tabs button.on{background:#1d6fd8;color:#fff;border-color:#1d6fd8}
.grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(96px,1fr));gap:10px}
.tile{background:#fff;border:1px solid #d1d5db;border-radius:12px;padding:12px 8px;text-align:center;min-height:74px}
.tile .n{font-size:22px;font-weight:700}
.tile .s{font-size:13px;opacity:.8;margin-top:2px}
.tile.open{background:#a0522d;color:#fff;border-color:#7a3b1d}
.tile.billed{background:#2e7d32;color:#fff;border-color:#1b5e20}
#items{grid-template-columns:repeat(auto-fill,minmax(140px,1fr))}
.item{position:relative;text-align:left;background:#fff;border:1px solid #d1d5db;min-height:78px}
.item .p{font-weight:600;margin-top:6px;color:#1d6fd8}
.badge{position:absolute;top:-6px;right:-6px;background:#c2410c;color:#fff;border-radius:12px;padding:2px 8px;font-size:13px;font-weight:700}
.top{display:flex;align-items:center;gap:10px;margin:4px 0 10px}
.top b{flex:1;font-size:18px}
.empty{padding:18px;text-align:center;opacity:.7}
footer{position:fixed;left:0;right:0;bottom:0;display:flex;align-items:center;gap:8px;padding:10px 12px;background:#fff;border-top:1px solid #d1d5db;z-index:10}
footer #sum{flex:1;font-weight:600}
.row{background:#fff;border-radius:12px;padding:12px;margin-bottom:10px;border:1px solid #e5e7eb}
.row .h{display:flex;align-items:center;gap:10px}
.row .h b{flex:1}
.row input{margin-top:8px}
.tags{display:flex;flex-wrap:wrap;gap:6px;margin-top:8px}
.tags button{padding:6px 10px;font-size:14px;background:#eef2ff}
.qty{display:flex;align-items:center;gap:8px}
.qty span{min-width:28px;text-align:center;font-weight:700}
.line{display:flex;gap:8px;padding:8px 0;border-bottom:1px solid #e5e7eb}
.line span:first-child{flex:1}
.total{display:flex;justify-content:space-between;font-weight:700;padding:12px 0}
.wide{width:100%}
#b-login{margin-top:6px}
#items.frozen .item{opacity:.5}
</style>
</head>
<body>
<div id="alerts" hidden></div>
<header><b>Vantiro POS · Order</b><span id="who"></span><button id="out" hidden>Sign out</button></header>
<main>
<section id="v-login">
<div class="card">
<h2>Sign in</h2>
<div>Ask the manager for the store tablet PIN.</div>
<input id="f-ten" placeholder="Your name" autocomplete="name">
<input id="f-pin" type="password" inputmode="numeric" placeholder="Tablet PIN" autocomplete="off">
<button id="b-login" class="pri wide">Sign in</button>
<div class="msg" id="m-login"></div>
</div>
</section>
<section id="v-tables" hidden>
<div class="tabs" id="areas"></div>
<div class="msg" id="m-tables"></div>
<div class="msg" id="m-kept"></div>
<div class="grid" id="tiles"></div>
</section>
<section id="v-menu" hidden>
<div class="top"><button id="b-back">&larr; Tables</button><b id="menu-title"></b><button id="b-on">On the table</button></div>
<input id="q" type="search" placeholder="Search items" autocomplete="off">
<div class="tabs" id="groups"></div>
<div class="msg" id="m-menu"></div>
<div class="grid" id="items"></div>
</section>
<section id="v-shared" hidden>
<div class="top"><button id="b-menu">&larr; Menu</button><b id="shared-title"></b></div>
<div id="shared"></div>
</section>
</main>
<footer id="bar" hidden><span id="sum"></span><button id="b-review">Review</button><button id="b-send" class="go">Send to kitchen</button></footer>
<script>
(function(){
"use strict";
var S={tk:null,ten:"",data:null,table:0,area:0,group:0,cart:[],view:"login",sendId:null,frozen:false};
var alerts={};
// A request gives up after this long without an answer.
var WAIT_MS=15000;
var NO_ANSWER="No answer from the store server";
var SENDING="Sending… waiting for the store server";
function el(id){return document.getElementById(id);}
function esc(t){return String(t==null?"":t).replace(/[&<>"']/g,function(c){return {"&":"&amp;","<":"&lt;",">":"&gt;","\"":"&quot;","'":"&#39;"}[c];});}
function money(x){var n=Number(x);return (isFinite(n)?n:0).toFixed(2);}
function store(k,v){try{if(v==null)localStorage.removeItem(k);else localStorage.setItem(k,v);}catch(e){}}
function stored(k){try{return localStorage.getItem(k);}catch(e){return null;}}
function wait(ms){return new Promise(function(ok){setTimeout(ok,ms);});}
function newId(){var b=new Uint8Array(16);crypto.getRandomValues(b);return Array.prototype.map.call(b,function(x){return (x<16?"0":"")+x.toString(16);}).join("");}
// kind: true a success note, "wait" a note that something is under way, else an error note.
function note(id,text,kind){el(id).innerHTML=text==null?"":"<div class=\""+(kind===true?"ok":kind==="wait"?"wait":"err")+"\">"+esc(text)+"</div>";}

// Sends whose outcome is not known yet, by table: {id, cart}. Kept in the browser from before a
// send leaves until it is settled, so that a reload, another table or a new sign-in neither
// drops one nor lets its items be added a second time.
var kept=(function(){try{var k=JSON.parse(stored("vp_cho")||"{}");return k&&typeof k==="object"&&!Array.isArray(k)?k:{};}catch(e){return {};}})();
function saveKept(){store("vp_cho",Object.keys(kept).length?JSON.stringify(kept):null);}
function keep(table,id,cart){kept[table]={id:id,cart:cart.map(function(l){return {v:l.v,id:l.id,name:l.name,price:l.price,qty:l.qty,note:l.note,tags:l.tags};})};saveKept();}
function unkeep(table,id){if(kept[table]&&kept[table].id===id){delete kept[table];saveKept();}}

function show(v){
  S.view=v;
  ["login","tables","menu","shared"].forEach(function(n){el("v-"+n).hidden=n!==v;});
  el("bar").hidden=v!=="menu";
}
function forget(){S.tk=null;store("vp_tk",null);}
function toLogin(){el("who").textContent="";el("out").hidden=true;if(!el("f-ten").value)el("f-ten").value=S.ten;show("login");}

async function answer(r){
  var j=null;
  try{j=await r.json();}catch(e){j=null;}
  if(j===null||typeof j!=="object")j={lyDo:"Bad answer from the store server",bad:true};
  return j;
}
// The store server moved (the one this page came from yielded): the page goes to the new one.
function moved(j){
  if(!j||j.ma!=="DOI_MAY"||typeof j.diaChi!=="string"||!/^http:\/\/[0-9.]+:[0-9]+\/order$/.test(j.diaChi))return false;
  location.replace(j.diaChi);return true;
}
async function req(method,path,body){
  var o={method:method,cache:"no-store",headers:{"content-type":"application/json","x-vp-tablet":S.tk||""}};
  if(body!==undefined)o.body=JSON.stringify(body);
  var ctl=typeof AbortController==="function"?new AbortController():null,timer=null;
  if(ctl){o.signal=ctl.signal;timer=setTimeout(function(){ctl.abort();},WAIT_MS);}
  var r,j;
  try{r=await fetch(path,o);j=await answer(r);}
  catch(e){throw new Error(ctl&&ctl.signal.aborted?NO_ANSWER:(e&&e.message)||NO_ANSWER);}
  finally{if(timer!==null)clearTimeout(timer);}
  var er;
  if(moved(j))throw new Error(j.lyDo);
  if(r.status===401){forget();toLogin();er=new Error(j.lyDo||"Sign in again");er.signIn=true;note("m-login",er.message,false);}
  else if(r.status<200||r.status>299)er=new Error(j.lyDo||("Error "+r.status));
  else if(j.bad)er=new Error(j.lyDo);
  if(er){er.refused=r.status>=400&&r.status<500;throw er;}
  return j;
}

async function signIn(){
  note("m-login",null);
  var ten=el("f-ten").value,pin=el("f-pin").value;
  var j;
  try{
    var r=await fetch("/order/login",{method:"POST",cache:"no-store",headers:{"content-type":"application/json"},body:JSON.stringify({ten:ten,pin:pin})});
    j=await answer(r);
    if(moved(j))return;
    if(r.status<200||r.status>299||j.bad){note("m-login",(r.status<200||r.status>299)?(j.lyDo||"Sign in failed"):j.lyDo,false);return;}
  }catch(e){note("m-login",e.message||"Sign in failed",false);return;}
  S.tk=j.token;S.ten=j.ten||"";store("vp_tk",S.tk);store("vp_ten",S.ten);
  el("f-pin").value="";
  try{await loadData();}catch(e){show("login");note("m-login",e.message,false);return;}
  // Back to the table whose cart was waiting for this sign-in.
  if(S.table&&S.cart.length)openTable(S.table,true);
}
async function loadData(){
  var j=await req("GET","/order/data");
  S.data=j;
  el("who").textContent=S.ten;
  el("out").hidden=false;
  drawTables();
  show("tables");
}
function signOut(){
  // A send not yet confirmed is kept for its table, whoever signs in next.
  var unsent=S.cart.length&&!(kept[S.table]&&kept[S.table].id===S.sendId);
  if(unsent&&!window.confirm("Items not sent yet will be lost. Sign out?"))return;
  forget();S.cart=[];S.sendId=null;S.frozen=false;toLogin();
}

function areas(){var d=S.data&&S.data.soDo;return d&&Array.isArray(d.khu)?d.khu:[];}
function summary(){var m={};((S.data&&S.data.ban)||[]).forEach(function(b){m[b.soBan]=b;});return m;}
function drawTables(){
  var ks=areas(),h="<button data-a=\"0\" class=\""+(S.area===0?"on":"")+"\">All</button>";
  ks.forEach(function(k,i){h+="<button data-a=\""+(i+1)+"\" class=\""+(S.area===i+1?"on":"")+"\">"+esc(k.ten)+"</button>";});
  el("areas").innerHTML=h;
  var list=[],k=S.area>0?ks[S.area-1]:null;
  if(k&&Array.isArray(k.ban))list=k.ban;
  else{var n=Number(S.data&&S.data.soDo&&S.data.soDo.soBan)||0;for(var i=1;i<=n;i++)list.push(i);}
  var sm=summary(),t="";
  list.forEach(function(n){
    var b=sm[n],cls=b?(b.daInBill===true?"tile billed":"tile open"):"tile";
    t+="<button class=\""+cls+"\" data-t=\""+esc(n)+"\"><div class=\"n\">"+esc(n)+"</div><div class=\"s\">"+(b?esc(b.soMon)+(Number(b.soMon)===1?" item":" items"):"free")+"</div></button>";
  });
  el("tiles").innerHTML=t;
  note("m-tables",null);
  var k="";
  Object.keys(kept).sort(function(a,b){return a-b;}).forEach(function(n){k+="<div class=\"err\">"+esc("Table "+n+" — "+UNSETTLED)+"</div>";});
  el("m-kept").innerHTML=k;
}

// keepCart: the cart in hand is this table's (it waited for a sign-in).
async function openTable(n,keepCart){
  // A send whose outcome is not known stays with its table until it is settled.
  var k=kept[n];
  if(k&&!(S.table===n&&S.sendId===k.id)){S.cart=k.cart.map(function(l){return {v:l.v,id:l.id,name:l.name,price:l.price,qty:l.qty,note:l.note,tags:Array.isArray(l.tags)?l.tags:[]};});S.sendId=k.id;S.frozen=true;}
  else if(!k&&!(keepCart&&S.table===n)){S.cart=[];S.sendId=null;S.frozen=false;}
  S.table=n;S.group=0;el("q").value="";
  el("menu-title").textContent="Table "+n;
  note("m-menu",null);
  try{S.data=await req("GET","/order/data");}
  catch(e){if(S.view!=="login")note("m-tables",e.message,false);return;}
  drawMenu();show("menu");drawBar();
  if(sending&&sending===S.sendId)note("m-menu",SENDING,"wait");
  else if(S.frozen)note("m-menu",UNSETTLED,false);
}
function groups(){return (S.data&&Array.isArray(S.data.thucDon))?S.data.thucDon:[];}
function search(){return el("q").value.trim().toLowerCase();}
function qtyOf(v){var q=0;S.cart.forEach(function(l){if(l.v===v)q+=l.qty;});return q;}
function shownItems(){
  var q=search(),gs=groups(),src=[];
  if(q)gs.forEach(function(g){(g.mon||[]).forEach(function(m){if(String(m.name||"").toLowerCase().indexOf(q)>=0)src.push(m);});});
  else if(gs[S.group])src=gs[S.group].mon||[];
  var seen={},out=[];
  src.forEach(function(m){var v=String(m.variationId);if(seen[v])return;seen[v]=1;out.push(m);});
  return out;
}
var shown=[];
function drawMenu(){
  var q=search(),h="";
  groups().forEach(function(g,i){h+="<button data-g=\""+i+"\" class=\""+(!q&&S.group===i?"on":"")+"\">"+esc(g.ten)+"</button>";});
  el("groups").innerHTML=h;
  shown=shownItems();
  var t="";
  shown.forEach(function(m,i){
    var n=qtyOf(String(m.variationId));
    t+="<button class=\"item\" data-i=\""+i+"\"><div>"+esc(m.name)+"</div><div class=\"p\">"+money(m.price)+"</div>"+(n?"<span class=\"badge\">×"+n+"</span>":"")+"</button>";
  });
  el("items").innerHTML=t||"<div class=\"empty\">No items</div>";
  el("items").className=S.frozen?"grid frozen":"grid";
}
// The cart that was sent stays as it is until that send is settled; an edit after a send that
// was refused goes under a new id.
var UNSETTLED="Not confirmed: tap Send to kitchen again (these items go only once)";
function frozen(){if(S.frozen&&sending!==S.sendId)note("m-menu",UNSETTLED,false);return S.frozen;}
function edited(){if(S.sendId)S.sendId=null;}
function addItem(m){
  if(frozen())return;
  edited();
  var v=String(m.variationId);
  for(var i=0;i<S.cart.length;i++){var l=S.cart[i];if(l.v===v&&l.note===""){l.qty++;drawMenu();drawBar();return;}}
  S.cart.push({v:v,id:m.variationId,name:String(m.name==null?"":m.name),price:Number(m.price)||0,qty:1,note:"",tags:Array.isArray(m.tags)?m.tags:[]});
  drawMenu();drawBar();
}
function cartCount(){var n=0;S.cart.forEach(function(l){n+=l.qty;});return n;}
function cartTotal(){var t=0;S.cart.forEach(function(l){t+=l.qty*l.price;});return t;}
function drawBar(){
  el("sum").textContent=S.cart.length?cartCount()+" item(s) · "+money(cartTotal()):"No items yet";
  el("b-send").disabled=!S.cart.length||!!sending;
}

function drawReview(){
  el("shared-title").textContent="Table "+S.table+" · new items";
  var h="";
  S.cart.forEach(function(l,i){
    var off=S.frozen?" disabled":"";
    h+="<div class=\"row\"><div class=\"h\"><b>"+esc(l.name)+"</b><div class=\"qty\"><button data-m=\""+i+"\""+off+">−</button><span>"+l.qty+"</span><button data-p=\""+i+"\""+off+">+</button></div></div>";
    h+="<input data-n=\""+i+"\" placeholder=\"Note for the kitchen\" value=\""+esc(l.note)+"\""+off+">";
    if(l.tags.length){h+="<div class=\"tags\">";l.tags.forEach(function(t,k){h+="<button data-tl=\""+i+"\" data-tk=\""+k+"\""+off+">"+esc(t)+"</button>";});h+="</div>";}
    h+="</div>";
  });
  if(!S.cart.length)h+="<div class=\"empty\">Nothing yet.</div>";
  h+="<button id=\"b-send2\" class=\"go wide\""+(S.cart.length&&!sending?"":" disabled")+">Send to kitchen</button>";
  el("shared").innerHTML=h;
}
async function onTable(){
  var j;
  try{j=await req("GET","/order/tables/"+S.table);}
  catch(e){if(S.view!=="login")note("m-menu",e.message,false);return;}
  el("shared-title").textContent="Table "+S.table+" · already ordered";
  var lines=Array.isArray(j.mon)?j.mon:[],h="",tot=0;
  lines.forEach(function(l){
    tot+=(Number(l.qty)||0)*(Number(l.price)||0)-(Number(l.reduction)||0);
    h+="<div class=\"line\"><span>"+esc(l.name)+(l.note?" ("+esc(l.note)+")":"")+"</span><span>×"+esc(l.qty)+"</span></div>";
  });
  if(!lines.length)h="<div class=\"empty\">Nothing on this table yet.</div>";
  else h+="<div class=\"total\"><span>Total so far</span><span>"+money(tot)+"</span></div>";
  el("shared").innerHTML=h;
  show("shared");
}

// The id of the send under way, or false.
var sending=false;
async function send(){
  if(!S.cart.length||sending)return;
  if(!S.sendId)S.sendId=newId();
  var table=S.table,id=S.sendId,body={mon:S.cart.map(function(l){return {variationId:l.id,qty:l.qty,note:l.note};}),req_id:id};
  // An earlier try of this send whose outcome is not known.
  var before=!!(kept[table]&&kept[table].id===id);
  sending=id;
  S.frozen=true;
  keep(table,id,S.cart);
  el("b-send").disabled=true;
  var b2=el("b-send2");if(b2)b2.disabled=true;
  if(S.view==="menu"){drawMenu();note("m-menu",SENDING,"wait");}
  var j;
  try{j=await req("POST","/order/tables/"+table+"/send",body);}
  catch(e){
    sending=false;
    var mine=S.table===table&&S.sendId===id;
    // Refused by the store server: nothing of this send was written. A sign-in asked for says
    // nothing of an earlier try; any other failure leaves the outcome unknown.
    if(e.refused&&!(e.signIn&&before)){unkeep(table,id);if(mine)S.frozen=false;}
    if(mine&&S.view!=="login"){show("menu");drawMenu();note("m-menu",S.frozen?e.message+" — "+UNSETTLED:e.message,false);drawBar();}
    else if(S.view==="tables")drawTables();
    else if(S.view==="menu")drawBar();
    return;
  }
  sending=false;
  unkeep(table,id);
  if(S.table===table&&S.sendId===id){S.cart=[];S.sendId=null;S.frozen=false;}
  if(S.view!=="login"){drawMenu();show("menu");drawBar();}
  note("m-menu","Sent "+j.soMon+" item(s) — waiting for the kitchen printer…",true);
  if(j.luot)follow(j.luot,table,j.soMon);
  try{var t=await req("GET","/order/tables");if(S.data)S.data.ban=t.ban;}
  catch(e){if(S.view!=="login"){show("menu");note("m-menu",e.message,false);drawBar();}}
}

async function follow(r,b,k){
  var deadline=Date.now()+40000;
  while(Date.now()<deadline){
    await wait(1500);
    var j;
    try{j=await req("GET","/order/print/"+encodeURIComponent(r));}catch(e){continue;}
    if(j.tt==="ok"){note("m-menu","Table "+b+": kitchen ticket printed ("+k+" item(s)).",true);return;}
    if(j.tt==="loi"){raise(r,"TABLE "+b+": THE KITCHEN DID NOT GET THE TICKET — "+(j.loi||"print failed"));return;}
    if(j.tt==="mat")break;
  }
  raise(r,"TABLE "+b+": no print confirmation from the counter POS — check with the kitchen / counter.");
}
function raise(r,text){
  var box=el("alerts");box.hidden=false;
  var row=alerts[r];
  if(!row){row=document.createElement("div");row.setAttribute("data-r",r);row.onclick=function(){row.remove();delete alerts[r];if(!box.children.length)box.hidden=true;};alerts[r]=row;box.appendChild(row);}
  row.textContent=text+" ✕";
  try{if(navigator.vibrate)navigator.vibrate([300,150,300]);}catch(e){}
}

el("b-login").onclick=signIn;
el("f-pin").onkeydown=function(e){if(e.key==="Enter")signIn();};
el("out").onclick=signOut;
el("areas").onclick=function(e){var b=e.target.closest("button");if(!b)return;S.area=Number(b.getAttribute("data-a"))||0;drawTables();};
el("tiles").onclick=function(e){var b=e.target.closest("button");if(b)openTable(Number(b.getAttribute("data-t")));};
el("b-back").onclick=function(){drawTables();show("tables");};
el("b-on").onclick=onTable;
el("q").oninput=drawMenu;
el("groups").onclick=function(e){var b=e.target.closest("button");if(!b)return;S.group=Number(b.getAttribute("data-g"))||0;el("q").value="";drawMenu();};
el("items").onclick=function(e){var b=e.target.closest("button");if(b&&shown[Number(b.getAttribute("data-i"))])addItem(shown[Number(b.getAttribute("data-i"))]);};
el("b-review").onclick=function(){drawReview();show("shared");};
el("b-send").onclick=send;
el("b-menu").onclick=function(){drawMenu();show("menu");drawBar();};
el("shared").onclick=function(e){
  var b=e.target.closest("button");if(!b)return;
  if(b.id==="b-send2"){send();return;}
  if(S.frozen)return;
  edited();
  var i;
  if(b.hasAttribute("data-p")){S.cart[Number(b.getAttribute("data-p"))].qty++;drawReview();drawBar();return;}
  if(b.hasAttribute("data-m")){i=Number(b.getAttribute("data-m"));if(--S.cart[i].qty<=0)S.cart.splice(i,1);drawReview();drawBar();return;}
  if(b.hasAttribute("data-tl")){var l=S.cart[Number(b.getAttribute("data-tl"))],t=l.tags[Number(b.getAttribute("data-tk"))];l.note=l.note?l.note+", "+t:String(t);drawReview();}
};
el("shared").onchange=function(e){var t=e.target;if(!S.frozen&&t.hasAttribute&&t.hasAttribute("data-n")){edited();S.cart[Number(t.getAttribute("data-n"))].note=t.value;}};

setInterval(function(){
  if(!S.tk||!S.data||S.view!=="tables")return;
  req("GET","/order/tables").then(function(j){if(S.data&&S.view==="tables"){S.data.ban=j.ban;drawTables();}},function(){});
},5000);

S.tk=stored("vp_tk");S.ten=stored("vp_ten")||"";
if(S.tk){loadData().catch(function(e){toLogin();note("m-login",e.message,false);});}
else{el("f-ten").value=S.ten;toLogin();}
})();
</script>
</body>
</html>
)VPHTML";

}  // namespace

namespace goi_mon_tablet {

// Gives the page as one shared read-only byte array that lives until the program's statics are
// destroyed. Nothing is filled in per request: tables, prices and the sign-in token come later
// through the script's own fetches, so the same bytes suit any tablet. chinhSachTrang() relies on
// this, as it hashes these bytes once: text put into the script or style per request would no
// longer match its hash, and the browser would refuse that element. Values that differ by store
// belong in the answers under /order/, not in the literal.
const QByteArray& trang() {
  // The array includes the zero that ends the literal, so its size is one more than the text: for
  // "abc" sizeof gives 4 where the text has 3 bytes. Without the minus one the page would end in a
  // stray zero byte. fromRawData copies nothing and just points at kTrang, which is allowed
  // because a constexpr array at namespace scope keeps its address and content for the whole run.
  // A copy of page still points there until it is modified, when Qt detaches it into memory of its
  // own. The local static is set up once, even when several threads arrive together.
  static const QByteArray page = QByteArray::fromRawData(kTrang, sizeof(kTrang) - 1);
  // The reference is to the static above, so a call copies nothing and repeated calls give the
  // same object. Its size() counts bytes, not characters: × takes two bytes in UTF-8 and … takes
  // three, and a Content-Length needs the byte count. The page declares charset utf-8, so the
  // literal has to be compiled with UTF-8 as its execution charset. In another charset the browser
  // would misread those signs, and the script's hash would no longer match either, because the
  // browser hashes the decoded text encoded again as UTF-8.
  return page;
}

// Builds the content policy from the page itself, so an edit of the script or style brings its new
// hash with the next build and nobody has to copy one by hand. The policy fits the page of the
// same build and has to go out with it as a response header. Markup the script writes through
// innerHTML is under the same rules: a style or onclick attribute in those strings would be
// blocked. Classes work, and so do handlers assigned as functions, such as
// el("b-send").onclick=send, since these are not inline source.
const QByteArray& chinhSachTrang() {
  // The lambda is called on the spot by the trailing (), so both hashes are computed at the first
  // call of chinhSachTrang() and reused afterwards; the page is constant, so they cannot go stale.
  // It calls trang() inside, which sets up its own static when needed, so the two functions may be
  // called in either order. That holds because trang() does not call back here: entering the
  // initialisation of a local static again from within itself is undefined. If building the text
  // throws, the static stays unset and the next call tries again.
  static const QByteArray csp = [] {
    // The source of the one inline element between its tags, as a CSP hash source.
    const auto bam = [](const char* mo, const char* dong) {
      // Taken by reference from trang(), so the offsets a and b count in the very bytes that are
      // served. A second copy of the script kept for hashing could drift from the page by a single
      // space, and one differing byte gives a wholly different hash. bam captures nothing: the two
      // tags come in as arguments, so the same steps serve the script and the style.
      const QByteArray& page = trang();
      // indexOf gives the place of the tag's first character, and adding the tag's length moves
      // past it: with the 7-character style tag at offset 300, a is 307. The tag must stand in the
      // page exactly as passed, without attributes, and its first occurrence must be the element
      // itself. A script tag with an attribute would not be found: indexOf gives -1, a becomes -1
      // + 8 = 7, and the hash is that of unrelated text. The cast keeps the sum signed, since
      // qstrlen returns an unsigned length.
      const qsizetype a = page.indexOf(mo) + qsizetype(qstrlen(mo));
      // The search starts at a, so a closing tag earlier in the page cannot be taken for this
      // element's. With a at 307 and the closing tag at 4307, the text is the 4000 bytes between
      // them. The first closing tag is the end for the browser too: an HTML parser ends a script
      // there even inside a JavaScript string or comment. The script's text therefore must not
      // contain that sequence; a string that needs it has to break it up, or both the element and
      // the hash stop short.
      const qsizetype b = page.indexOf(dong, a);
      // The text is hashed as it stands, with the line break after the opening tag and the one
      // before the closing tag, because the browser hashes the element's whole content; trimming
      // it would give a hash that never matches. hash() returns 32 raw bytes, not hex, and
      // toBase64() turns them into the 44 characters the policy syntax expects, with the padding
      // sign at the end. The prefix names the algorithm and must change together with the one
      // passed to hash(). The single quotes are part of the syntax: without them the browser would
      // not read this as a hash.
      return "'sha256-" + QCryptographicHash::hash(page.mid(a, b - a), QCryptographicHash::Sha256).toBase64() + "'";
    };
    // default-src 'none' blocks each kind of load not named after it, so a font or an outside
    // script needs its own entry first. connect-src 'self' lets the script's fetches through, as
    // their paths are relative to the page's own server. The jump in moved() to another server
    // still works, because location.replace is a navigation, which connect-src does not govern.
    // img-src data: is for the empty icon in the head. base-uri, form-action and frame-ancestors
    // do not fall back to default-src and have to be spelled out; frame-ancestors is honoured in a
    // header but ignored in a meta element.
    return "default-src 'none'; script-src " + bam("<script>", "</script>") + "; style-src " + bam("<style>", "</style>") +
           "; connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  }();
  // The finished policy is a single line, as a header value has to be: toBase64() adds no line
  // breaks, and each of the two hash sources is 53 characters long, 44 of base64 plus the prefix
  // and quotes. It allows one script and one style element, since bam() looks at the first of
  // each. A second inline element added to the page would be blocked until its own hash is put
  // into the matching directive above.
  return csp;
}

}  // namespace goi_mon_tablet
