// vballs: added to DOSBox-X's worker scripts when the site is built. DOSBox-X
// mounts a disk image from a web server ("imgmount 2 sockdrive URL"), which
// its worker fetches from wherever the URL says. A run of this page reaches
// nothing beyond the page's own site (its Content-Security-Policy refuses it
// too), so every such drive is a drive of no sectors, which DOSBox-X takes for
// one that could not be opened: the DOS command fails, the run goes on. (The
// engine takes a drive that fails to open for a panic of the engine, which
// the page would report as the engine's stop.)
self.sockdrive = (url) => {
  console.warn(`vballs: the network drive ${url} is not opened: this page reaches no other site`);
  return Promise.resolve({
    info: {
      size: 0,
      heads: 0,
      cylinders: 0,
      sectors: 0,
      sector_size: 0,
      ahead_read: 0,
      dropped_ranges: [],
    },
  });
};
