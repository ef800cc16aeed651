// The page's own texts about the engine: whether the score files are
// protected, and the engine's name, licence and source.

export function protectionNotice(backend) {
  if (backend.protectsScores) {
    return `${backend.name} write-protects the score files while the game runs, as DOS does.`;
  }
  return (
    `With ${backend.name}, the score files are NOT write-protected while the game runs: ` +
    `its ATTRIB command does not stop the game from writing them. ` +
    `Your scores may change in this run.`
  );
}

const escape = (text) => String(text).replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);

export function describeEngine(site) {
  const e = site.engine;
  return (
    `This page runs VBALLS.COM in DOSBox and DOSBox-X compiled to WebAssembly: ` +
    `the npm package <code>${escape(e.package)}</code> ${escape(e.version)} of the js-dos project, ` +
    `licensed under the GNU General Public License, version 2 (${escape(e.license)}). ` +
    `Its source: <a href="${escape(e.source)}">${escape(e.source)}</a>; ` +
    `DOSBox's and DOSBox-X's own sources are named there. The page adds a few lines of its own at the ` +
    `end of each engine's worker script (<code>emulators/wdosbox*.js</code>): so that a read-only file ` +
    `stays read-only in DOSBox-X, so that the page hears of an engine that stopped on an error, and so that ` +
    `DOSBox-X opens no network drive. Everything the page uses comes from this site, and its security ` +
    `policy lets neither the page nor the engine reach any other.`
  );
}
