// A page using the key service as web pages do: one WebSocket to the
// service, a request text per message, replies matched by their "Random".
// Everything the socket delivers is kept in `seen` and shown on the page.
"use strict";

const kServiceUrl = "ws://127.0.0.1:8189/";

const seen = [];
const pending = new Map();
const watchers = [];
let nextRandom = 1;

const socket = new WebSocket(kServiceUrl);

function show(line) {
  document.getElementById("log").textContent += line + "\n";
}

function note(entry) {
  seen.push(entry);
  show(JSON.stringify(entry));
  for (const watcher of watchers.slice()) watcher(entry);
}

function setState(state) {
  document.getElementById("state").textContent = state;
}

socket.addEventListener("open", () => {
  setState("open");
  note({ kind: "open" });
});

socket.addEventListener("error", () => note({ kind: "error" }));

socket.addEventListener("close", (event) => {
  setState("closed");
  note({ kind: "close", code: event.code });
  for (const { reject } of pending.values()) reject(new Error("closed"));
  pending.clear();
});

// Null for a text that is no JSON object; the test reports such a text.
function parse(text) {
  try {
    const value = JSON.parse(text);
    return value !== null && typeof value === "object" ? value : null;
  } catch (error) {
    return null;
  }
}

socket.addEventListener("message", (event) => {
  note({ kind: "message", text: event.data });
  const reply = parse(event.data);
  // Events carry no "Random", so they never answer a request.
  const waiting = reply && pending.get(reply.Random);
  if (waiting) {
    pending.delete(reply.Random);
    waiting.resolve(reply);
  }
});

// Resolves with the first entry of `seen`, from index `from` on, that
// `matches`, or rejects after `ms`.
function waitFor(matches, from, ms, what) {
  return new Promise((resolve, reject) => {
    const found = seen.slice(from).find(matches);
    if (found) return resolve(found);
    const timer = setTimeout(() => {
      watchers.splice(watchers.indexOf(watcher), 1);
      reject(new Error(`no ${what} within ${ms} ms`));
    }, ms);
    const watcher = (entry) => {
      if (!matches(entry)) return;
      clearTimeout(timer);
      watchers.splice(watchers.indexOf(watcher), 1);
      resolve(entry);
    };
    watchers.push(watcher);
  });
}

const dorel = {
  seen,

  opened(ms) {
    return waitFor((e) => e.kind === "open", 0, ms, "open connection");
  },

  // Sends one request (its "Random" chosen here) and resolves with the
  // parsed reply.
  call(request, ms) {
    const random = nextRandom++;
    const text = "0|0|" + JSON.stringify({ ...request, Random: random });
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        pending.delete(random);
        reject(new Error(`no reply to ${request.FunctionType} within ${ms} ms`));
      }, ms);
      pending.set(random, {
        resolve: (reply) => {
          clearTimeout(timer);
          resolve(reply);
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
      });
      show("sent " + text);
      socket.send(text);
    });
  },

  // Where the next wait for an event starts looking.
  mark() {
    return seen.length;
  },

  // Resolves with the text of the first message after `from` whose
  // "FunctionType" is `name`.
  async event(name, from, ms) {
    const entry = await waitFor(
      (e) => e.kind === "message" && parse(e.text)?.FunctionType === name,
      from, ms, `"${name}" event`);
    return entry.text;
  },

  async closed(ms) {
    const entry = await waitFor((e) => e.kind === "close", 0, ms, "close");
    return entry.code;
  },
};

window.dorel = dorel;
