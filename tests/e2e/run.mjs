// The whole service tried from a page in headless Chromium: the run script
// starts the service with one plugged software key, a page served from
// localhost uses the key over the service's WebSocket, the key tool pulls
// and plugs the key, and the service is stopped under the page's eyes.
//
// Inputs from the environment, all optional:
//   DOREL_BUILD_DIR    the build the run script uses (build/release)
//   CHROMIUM           the browser (/usr/bin/chromium)
// Needs port 8189 to itself: run it in a network namespace of its own.

import { spawn, execFile } from "node:child_process";
import { createCipheriv } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer, get } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "..", "..");
const runService = join(repo, "scripts", "run-service.sh");
const buildDir = process.env.DOREL_BUILD_DIR || join(repo, "build", "release");
const keyTool = join(buildDir, "tools", "dorel-key");
const browserPath = process.env.CHROMIUM || "/usr/bin/chromium";

const kKeyId = "key1";
const kUserPassword = "12345678";
const kAdminPassword = "admin123";
const kAttempts = 10;
const kWrongPassword = 771;
const kSignatureInvalid = 1286;

const kWholeRunMs = 60_000;
const kStartMs = 30_000;
const kReplyMs = 10_000;
const kEventMs = 10_000;
const kStopMs = 15_000;
const kCloseMs = 5_000;

const kInsertEvent = '{\n   "ErrorCode" : 0,\n   "FunctionType" : "DorelInsert"\n}\n';
const kPullOutEvent =
  '{\n   "ErrorCode" : 0,\n   "FunctionType" : "DorelPullingOut"\n}\n';

const kSm3OfAbc =
  "66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0";
const k3desKey = "0123456789ABCDEFFEDCBA9876543210";
const kPlaintext = "sixteen byte msg";
const kStoredData = "written by the page";

const hex = (digits) => new RegExp(`^[0-9A-F]{${digits}}$`);

// Two-key 3DES in ECB mode, as the key works: the ciphertext the page must get.
function tripleDes(keyHex, text) {
  const cipher = createCipheriv("des-ede-ecb", Buffer.from(keyHex, "hex"), null);
  cipher.setAutoPadding(false);
  return Buffer.concat([cipher.update(text), cipher.final()])
    .toString("hex")
    .toUpperCase();
}

// --- the service and its console -------------------------------------------

const consoleLines = [];

function startService(machineRoot) {
  const child = spawn("bash", [runService], {
    env: { ...process.env, DOREL_MACHINE_ROOT: machineRoot },
    stdio: ["ignore", "pipe", "pipe"],
    // A group of its own: a failed run kills the script and the manager at
    // once, and the manager's end stops the service.
    detached: true,
  });
  const listeners = new Set();
  const take = (stream, tag) => {
    let rest = "";
    stream.setEncoding("utf8");
    stream.on("data", (chunk) => {
      const lines = (rest + chunk).split("\n");
      rest = lines.pop();
      for (const line of lines) {
        consoleLines.push(`${tag} ${line}`);
        for (const listener of listeners) listener(line);
      }
    });
    stream.on("end", () => {
      if (rest) consoleLines.push(`${tag} ${rest}`);
    });
  };
  take(child.stdout, "out|");
  take(child.stderr, "err|");
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal })),
  );
  // Resolves when a console line from now on matches.
  const line = (pattern, ms, what) =>
    bounded(
      new Promise((resolve) => {
        const listener = (text) => {
          if (!pattern.test(text)) return;
          listeners.delete(listener);
          resolve(text);
        };
        listeners.add(listener);
      }),
      ms,
      what,
    );
  return { child, exited, line };
}

function bounded(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// The service reports itself running before its server listens. Asked in
// plain HTTP, which it answers, so the console shows no broken handshake.
async function waitForService(ms) {
  const until = Date.now() + ms;
  for (;;) {
    const status = await new Promise((resolve) => {
      const request = get({ host: "127.0.0.1", port: 8189, path: "/", timeout: 1_000 },
        (response) => {
          response.resume();
          resolve(response.statusCode);
        });
      request.on("timeout", () => request.destroy());
      request.on("error", () => resolve(0));
    });
    if (status === 200) return;
    if (Date.now() > until) throw new Error(`port 8189 not serving within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

function runKeyTool(command, machineRoot) {
  return new Promise((resolve, reject) => {
    execFile(
      keyTool,
      [command, kKeyId],
      { env: { ...process.env, DOREL_MACHINE_ROOT: machineRoot }, timeout: 10_000 },
      (error, stdout, stderr) => {
        if (error) reject(new Error(`dorel-key ${command}: ${error.message} ${stderr}`));
        else resolve(stdout);
      },
    );
  });
}

// --- the page -----------------------------------------------------------------

// Serves the page and its script, nothing else, on a free port of localhost.
async function servePage() {
  const files = {
    "/page.html": ["text/html", readFileSync(join(here, "page.html"))],
    "/page.js": ["text/javascript", readFileSync(join(here, "page.js"))],
  };
  const server = createServer((request, response) => {
    const file = files[request.url];
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": file[0] }).end(file[1]);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

const pageNotes = [];

async function openPage(port) {
  const browser = await chromium.launch({
    executablePath: browserPath,
    headless: true,
    timeout: kStartMs,
    // Our own handlers end the run, so that the service is stopped too.
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
    // As root in a container: Chromium's sandbox refuses to run as root,
    // and a container's /dev/shm is often too small for its shared memory.
    args: ["--no-sandbox", "--disable-dev-shm-usage"],
  });
  const page = await browser.newPage();
  page.on("console", (message) => pageNotes.push(`console: ${message.text()}`));
  page.on("pageerror", (error) => pageNotes.push(`error: ${error.message}`));
  await page.goto(`http://localhost:${port}/page.html`, { timeout: kStartMs });
  await page.evaluate((ms) => window.dorel.opened(ms), kReplyMs);
  return { browser, page };
}

// --- the checks ---------------------------------------------------------------

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Every member of `expected` in the reply: equal, or matching a RegExp.
async function call(page, request, expected) {
  const reply = await page.evaluate(
    ([request, ms]) => window.dorel.call(request, ms),
    [request, kReplyMs],
  );
  const shown = JSON.stringify(reply);
  check(
    reply.FunctionType === request.FunctionType,
    `${request.FunctionType}: reply names ${reply.FunctionType}: ${shown}`,
  );
  for (const [name, value] of Object.entries({ ErrorCode: 0, ...expected })) {
    const ok = value instanceof RegExp ? value.test(reply[name]) : reply[name] === value;
    check(ok, `${request.FunctionType}: "${name}" is ${JSON.stringify(reply[name])}, ` +
      `expected ${value}: ${shown}`);
  }
  return reply;
}

async function expectEvent(page, text, action) {
  const from = await page.evaluate(() => window.dorel.mark());
  await action();
  const name = JSON.parse(text).FunctionType;
  const seen = await page.evaluate(
    ([name, from, ms]) => window.dorel.event(name, from, ms),
    [name, from, kEventMs],
  );
  check(seen === text, `"${name}" event text is ${JSON.stringify(seen)}`);
}

async function useTheKey(page) {
  await call(page, { FunctionType: "GetVersion" }, { Version: "4.1.0.15" });
  await call(page, { FunctionType: "DorelFind" }, { Count: 1 });
  await call(page, { FunctionType: "DorelUserLogin", UserPw: kUserPassword }, {});

  const length = kStoredData.length;
  await call(page, {
    FunctionType: "DorelWriteData", Address: 16, Length: length, Data: kStoredData,
  }, {});
  await call(page, { FunctionType: "DorelReadData", Address: 16, Length: length },
    { Data: kStoredData });

  await call(page, { FunctionType: "DorelSM3", Length: 3, Text: "abc" },
    { Result: kSm3OfAbc });

  // Making keys changes the key's settings: the administrator's part.
  await call(page, { FunctionType: "DorelAdminLogin", AdminPw: kAdminPassword }, {});
  await call(page, { FunctionType: "DorelSM2CreateKey" },
    { PrivateKey: hex(64), PublicKey: hex(128) });
  const message = { UserID: "1234567812345678", Data: "signed by the key" };
  const signature = await call(page, { FunctionType: "DorelSM2Sign", ...message },
    { SignR: hex(64), SignS: hex(64) });
  const verify = { FunctionType: "DorelSM2Verify", ...message,
    SignR: signature.SignR, SignS: signature.SignS };
  await call(page, verify, {});
  await call(page, { ...verify, Data: "not signed by the key" },
    { ErrorCode: kSignatureInvalid });

  await call(page, { FunctionType: "Dorel3DesSetKey", Key: k3desKey }, {});
  const ciphertext = tripleDes(k3desKey, kPlaintext);
  await call(page, {
    FunctionType: "Dorel3DesEncrypt", Length: kPlaintext.length, Text: kPlaintext,
  }, { Result: ciphertext });
  await call(page, {
    FunctionType: "Dorel3DesDecrypt", Length: ciphertext.length, Text: ciphertext,
  }, { Result: kPlaintext });

  const attempts = { FunctionType: "DorelGetUserPassWordAttempt" };
  await call(page, attempts, { CurrentAttempt: kAttempts, MaxAttempt: kAttempts });
  await call(page, { FunctionType: "DorelUserLogin", UserPw: "not the password" },
    { ErrorCode: kWrongPassword });
  await call(page, attempts, { CurrentAttempt: kAttempts - 1, MaxAttempt: kAttempts });
}

// The key keeps its memory when pulled and plugged again; its logins end.
async function useTheKeyAgain(page) {
  await call(page, { FunctionType: "DorelUserLogin", UserPw: kUserPassword }, {});
  await call(page, {
    FunctionType: "DorelReadData", Address: 16, Length: kStoredData.length,
  }, { Data: kStoredData });
}

async function scenario(state) {
  state.machineRoot = mkdtempSync(join(tmpdir(), "dorel-e2e-"));
  state.pageServer = await servePage();

  state.service = startService(state.machineRoot);
  const running = state.service.line(/SERVICE_RUNNING/, kStartMs, "SERVICE_RUNNING");
  await bounded(Promise.race([running, state.service.exited.then((end) => {
    throw new Error(`the run script ended first: ${JSON.stringify(end)}`);
  })]), kStartMs, "service start");
  await waitForService(kStartMs);

  const { browser, page } = await openPage(state.pageServer.address().port);
  state.browser = browser;
  state.page = page;

  await useTheKey(page);
  await expectEvent(page, kPullOutEvent, () => runKeyTool("pull", state.machineRoot));
  await expectEvent(page, kInsertEvent, () => runKeyTool("plug", state.machineRoot));
  await useTheKeyAgain(page);

  const stopped = state.service.line(/SERVICE_STOPPED/, kStopMs, "SERVICE_STOPPED");
  const clean = state.service.line(/stopped cleanly/, kStopMs, "a clean stop");
  state.service.child.kill("SIGTERM");
  await Promise.all([stopped, clean]);
  const end = await bounded(state.service.exited, kStopMs, "service exit");
  state.service = null;
  check(end.code === 0, `the service ended with ${JSON.stringify(end)}`);
  await page.evaluate((ms) => window.dorel.closed(ms), kEventMs);
}

async function reportPage(state) {
  console.error("--- what the page saw ---");
  if (state.page) {
    try {
      const seen = await bounded(
        state.page.evaluate(() => window.dorel.seen), 5_000, "page log");
      for (const entry of seen) console.error(JSON.stringify(entry));
    } catch (error) {
      console.error(`(page not readable: ${error.message})`);
    }
  }
  for (const note of pageNotes) console.error(note);
}

function reportConsole() {
  console.error("--- the service's console ---");
  for (const line of consoleLines) console.error(line);
}

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch (error) {
    // The whole group has ended already.
  }
}

// A service still running is stopped as Ctrl-C would, so that its console
// is written out whole, and killed when that does not end it. The whole
// group is signalled: before the manager runs, the run script may be
// waiting on a build. A browser that does not close is killed when this
// process exits.
async function cleanUp(state) {
  if (state.browser) {
    await bounded(state.browser.close(), kCloseMs, "browser close").catch(() => {});
  }
  if (state.service) {
    killGroup(state.service.child.pid, "SIGTERM");
    await bounded(state.service.exited, kStopMs, "service stop").catch(() => {});
    killGroup(state.service.child.pid, "SIGKILL");
  }
  if (state.pageServer) state.pageServer.close();
  if (state.machineRoot) rmSync(state.machineRoot, { recursive: true, force: true });
}

// An interrupted run fails, and cleans up as any failed run does; a
// signal during the clean-up is ignored, as the clean-up is bounded.
function interruption() {
  return new Promise((_, reject) => {
    for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
      process.on(signal, () => reject(new Error(`interrupted by ${signal}`)));
    }
  });
}

async function main() {
  const state = {};
  let failure = null;
  const interrupted = interruption();
  try {
    await Promise.race([bounded(scenario(state), kWholeRunMs, "the whole run"),
      interrupted]);
  } catch (error) {
    failure = error;
    console.error(`e2e: FAILED: ${error.message}`);
    await reportPage(state);
  }
  await cleanUp(state);
  if (failure) {
    reportConsole();
    process.exit(1);
  }
  console.log("e2e: passed: the page used the key, saw it pulled and plugged," +
    " and saw the service stop");
  process.exit(0);
}

await main();
