// The operator's page: reads the service's JSON every 10 s and draws it;
// actions carry the operator's token and this page's own token.
"use strict";

const pageToken = document.querySelector('meta[name="kora-page-token"]').content;
const canAct = document.querySelector('meta[name="kora-can-act"]').content === "true";
let shownDocument = null;

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "class") e.className = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c === null || c === undefined ? "" : c);
  return e;
}

async function getJson(path) {
  const res = await fetch(path, { cache: "no-store" });
  if (!res.ok) throw new Error(path + ": HTTP " + res.status);
  return res.json();
}

function say(text, kind) {
  const m = document.getElementById("message");
  m.textContent = text;
  m.className = kind || "";
}

function count(label, value, kind) {
  return el("div", { class: "count " + (kind || ""), "data-count": label }, el("b", {}, String(value)), label);
}

function drawCompanies(summary) {
  document.getElementById("instance").textContent = "'" + summary.instance + "'";
  document.getElementById("updated").textContent = "updated " + summary.now;
  const box = document.getElementById("companies");
  box.replaceChildren();
  for (const c of summary.companies) {
    const breaker = c.breaker.open
      ? el("div", { class: "breaker open", "data-breaker": "open" }, "WMS link: breaker open (" + c.breaker.cause + ")")
      : el("div", { class: "breaker closed", "data-breaker": "closed" }, "WMS link: breaker closed");
    box.append(el("div", { class: "company", "data-company": c.company },
      el("h2", {}, "Company " + c.company),
      el("div", { class: "counts" },
        count("new", c.new), count("under way", c.underWay), count("sent", c.sent, "sent"),
        count("failed", c.failed, "failed"), count("needs attention", c.needsAttention, "attention"),
        count("voided", c.voided)),
      breaker));
  }
}

function drawChart(hours) {
  const width = 960, height = 180, top = 10, bottom = 24;
  const most = Math.max(1, ...hours.map(h => h.sent + h.failed));
  const slot = width / hours.length;
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 " + width + " " + height);
  svg.setAttribute("preserveAspectRatio", "none");
  const scale = (height - top - bottom) / most;
  hours.forEach((h, i) => {
    const x = i * slot + slot * 0.15, w = slot * 0.7;
    let y = height - bottom;
    for (const [kind, n] of [["sent", h.sent], ["failed", h.failed]]) {
      if (!n) continue;
      const r = document.createElementNS(ns, "rect");
      r.setAttribute("x", x); r.setAttribute("width", w);
      r.setAttribute("y", y - n * scale); r.setAttribute("height", n * scale);
      r.setAttribute("class", kind);
      r.setAttribute("data-hour", h.hour); r.setAttribute("data-value", n);
      const t = document.createElementNS(ns, "title");
      t.textContent = h.hour.slice(11, 16) + " UTC: " + n + " " + kind;
      r.append(t);
      svg.append(r);
      y -= n * scale;
    }
    if (i % 3 === 0) {
      const label = document.createElementNS(ns, "text");
      label.setAttribute("x", i * slot + 2); label.setAttribute("y", height - 8);
      label.textContent = h.hour.slice(11, 16);
      svg.append(label);
    }
  });
  document.getElementById("chart").replaceChildren(svg);
}

function actionButton(label, action, d) {
  return el("button", { "data-action": action, onclick: () => act(action, d) }, label);
}

function drawDocuments(docs) {
  const body = document.querySelector("#documents tbody");
  body.replaceChildren();
  if (!docs.length) {
    body.append(el("tr", {}, el("td", { colspan: 9, class: "muted" }, "No failed documents.")));
    return;
  }
  for (const d of docs) {
    const attention = d.state === "needs attention";
    const actions = el("td", {}, actionButton("Resend now", "resend", d), actionButton("Reconcile", "reconcile", d));
    if (attention) actions.append(actionButton("Retry", "retry", d));
    body.append(el("tr", { "data-numreg": d.numreg, "data-company": d.company },
      el("td", {}, String(d.company)),
      el("td", {}, el("button", { class: "link", "data-timeline": d.numreg, onclick: () => showTimeline(d.company, d.numreg) }, d.numreg)),
      el("td", {}, d.documentCode),
      el("td", { class: attention ? "state-attention" : "state-failed" }, d.state),
      el("td", {}, String(d.failures)),
      el("td", { class: "reason" }, d.reason),
      el("td", {}, d.lastAttempt || ""),
      el("td", {}, d.nextRetry || (attention ? "(not retried)" : "")),
      actions));
  }
}

async function showTimeline(company, numreg) {
  shownDocument = { company, numreg };
  const t = await getJson("/api/documents/" + company + "/" + numreg);
  document.getElementById("timeline-title").textContent = "document " + t.numreg + " (" + t.documentCode + ") of company " + t.company;
  const orders = document.querySelector("#timeline-orders tbody");
  orders.replaceChildren(...t.orders.map(o => el("tr", { "data-order": o.id },
    el("td", {}, String(o.id)), el("td", {}, String(o.sendNumber)), el("td", {}, o.masterKey),
    el("td", {}, o.state + " (" + o.stateName + ")"), el("td", {}, o.recordedAt))));
  const attempts = document.querySelector("#timeline-attempts tbody");
  attempts.replaceChildren(...t.attempts.map(a => el("tr", { "data-attempt": a.id },
    el("td", {}, a.startedAt), el("td", {}, a.action), el("td", {}, a.outcome),
    el("td", {}, a.user ? a.instance + " (" + a.user + ")" : a.instance),
    el("td", {}, a.pickingOrder === null ? "" : String(a.pickingOrder)),
    el("td", {}, a.wmsStep || ""), el("td", { class: "reason" }, a.reason || ""))));
  document.getElementById("timeline-panel").hidden = false;
}

async function act(action, d) {
  const token = document.getElementById("token").value;
  const headers = { "X-Kora-Page-Token": pageToken };
  if (token) headers["Authorization"] = "Bearer " + token;
  let res;
  try {
    res = await fetch("/api/documents/" + d.company + "/" + d.numreg + "/" + action, { method: "POST", headers });
  } catch (e) {
    return say("The service did not answer: " + e.message, "refused");
  }
  const body = await res.json().catch(() => ({}));
  if (res.status === 401 || res.status === 403) say("Refused (HTTP " + res.status + "): " + (body.message || ""), "refused");
  else say((body.done ? "Done: " : "Not done (HTTP " + res.status + "): ") + (body.message || ""), body.done ? "done" : "refused");
  await refresh();
  if (shownDocument) await showTimeline(shownDocument.company, shownDocument.numreg);
}

async function refresh() {
  try {
    const [summary, docs, chart] = await Promise.all([getJson("/api/summary"), getJson("/api/documents"), getJson("/api/chart")]);
    drawCompanies(summary);
    drawDocuments(docs);
    drawChart(chart);
  } catch (e) {
    document.getElementById("updated").textContent = "not updated: " + e.message;
  }
}

document.getElementById("token-note").textContent = canAct
  ? "kept in this tab only; without it the page is read-only"
  : "this service was started without a token file: the page is read-only";
refresh();
setInterval(refresh, 10000);
