// The files below a folder, at any depth, that `keep(folder, name)` accepts; a folder that
// cannot be read (gone, or not ours) is passed over.
const fs = require("fs");
const path = require("path");

module.exports = function filesBelow(root, keep) {
  const found = [];
  const walk = (dir) => {
    let entries;
    try { entries = fs.readdirSync(dir, { withFileTypes: true }); } catch { return; }
    for (const entry of entries) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (keep(dir, entry.name)) found.push(full);
    }
  };
  walk(root);
  return found;
};
