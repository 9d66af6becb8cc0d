// `scripts/play --web PORT --lan` as a phone on the same network meets it: the script runs in a
// network namespace of the test's own whose one network interface is a veth with an address the test
// gives it (its "LAN address"), and a second namespace, the phone, on the veth's other end opens the
// URL the script prints. Both namespaces go when the test ends; nothing is sent to any other host.
// Needs root (CAP_NET_ADMIN) and iproute2; without them the test skips and says why.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const tag = String(process.pid % 100000);
const hostNs = `zozi-lan-h${tag}`, phoneNs = `zozi-lan-p${tag}`;
const hostIf = `zlh${tag}`, phoneIf = `zlp${tag}`;
const hostAddr = '10.231.7.1', phoneAddr = '10.231.7.2', port = 8080;

const ip = (...args) => execFileSync('ip', args, { stdio: ['ignore', 'pipe', 'pipe'] }).toString();

function removeNamespaces() {
  for (const ns of [hostNs, phoneNs]) {
    try {
      ip('netns', 'del', ns);
    } catch {}
  }
}

function makeNamespaces() {
  if (process.getuid?.() !== 0) return 'not root: network namespaces need CAP_NET_ADMIN';
  try {
    ip('netns', 'add', hostNs);
    ip('netns', 'add', phoneNs);
    ip('link', 'add', hostIf, 'type', 'veth', 'peer', 'name', phoneIf);
    ip('link', 'set', hostIf, 'netns', hostNs);
    ip('link', 'set', phoneIf, 'netns', phoneNs);
    ip('-n', hostNs, 'addr', 'add', `${hostAddr}/24`, 'dev', hostIf);
    ip('-n', phoneNs, 'addr', 'add', `${phoneAddr}/24`, 'dev', phoneIf);
    for (const [ns, dev] of [[hostNs, hostIf], [phoneNs, phoneIf], [hostNs, 'lo'], [phoneNs, 'lo']])
      ip('-n', ns, 'link', 'set', dev, 'up');
    return null;
  } catch (e) {
    removeNamespaces();
    return `no network namespaces here (${String(e.stderr || e.message).trim()})`;
  }
}

// Reads the child's standard output until `pattern` matches, or fails once it exits.
function readUntil(child, pattern) {
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = text.match(pattern);
      if (m) resolve({ match: m, text });
    });
    child.on('exit', (code) => reject(new Error(`scripts/play exited with ${code} before printing the URL:\n${text}`)));
  });
}

test('scripts/play --web PORT --lan prints a URL that a phone in the same network opens', async (t) => {
  removeNamespaces();
  const why = makeNamespaces();
  if (why) {
    t.skip(why);
    return;
  }
  const play = spawn('ip', ['netns', 'exec', hostNs, path.join(repo, 'scripts/play'), '--web', String(port), '--lan'],
                     { cwd: repo, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  play.stderr.on('data', (d) => { stderr += d; });
  try {
    const { match, text } = await readUntil(play, /WrenlowSnake in the browser: (http:\/\/\S+)[\s\S]*then open \S+\n/);
    const url = match[1];
    assert.equal(url, `http://${hostAddr}:${port}/`);
    assert.match(text, new RegExp(`--allow-origin http://${hostAddr.replace(/\./g, '\\.')}:${port}`));
    // The phone asks for the page and the offline copy's worker, a bounded number of times while the
    // server comes up (it starts listening just after the line is printed).
    const fetchScript = `
      const url = process.argv[1];
      (async () => {
        for (let i = 0; i < 50; ++i) {
          try {
            const page = await fetch(url, { signal: AbortSignal.timeout(2000) });
            const sw = await fetch(url + 'sw.js', { signal: AbortSignal.timeout(2000) });
            console.log(JSON.stringify({ page: page.status, title: /<title>WrenlowSnake</.test(await page.text()), sw: sw.status }));
            return;
          } catch (e) {
            await new Promise((r) => setTimeout(r, 200));
          }
        }
        console.log('{}');
      })();`;
    const seen = JSON.parse(execFileSync('ip', ['netns', 'exec', phoneNs, process.execPath, '-e', fetchScript, url]).toString());
    assert.deepEqual(seen, { page: 200, title: true, sw: 200 });
  } catch (e) {
    e.message += `\nscripts/play said on standard error:\n${stderr.slice(-2000)}`;
    throw e;
  } finally {
    try {
      process.kill(-play.pid, 'SIGTERM');
    } catch {}
    await new Promise((r) => (play.exitCode !== null || play.signalCode ? r() : play.on('exit', r)));
    removeNamespaces();
  }
});
