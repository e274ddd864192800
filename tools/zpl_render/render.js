#!/usr/bin/env node
// Draws ZPL labels as PNG pictures with an independent renderer
// (zpl-renderer-js, a WebAssembly build of an open-source ZPL renderer).
//
//   node render.js [--index <page.html>] <folder> <label.zpl>...
//
// Each label file (a printer's record: a stored format followed by its recall,
// or a label written out whole) becomes <folder>/<name>.png; its path is
// printed, one a line. The label's size comes from its ^PW and ^LL (dots at
// 8 a millimetre). With --index, a page that shows every picture is written.
// A file that does not draw exactly one label is an error (exit code 1).
"use strict";
const fs = require("fs");
const path = require("path");
const { ready } = require("zpl-renderer-js");

const kDotsPerMm = 8;

function sizeMm(zpl) {
  const width = /\^PW(\d+)/.exec(zpl);
  const length = /\^LL(\d+)/.exec(zpl);
  return [width ? Number(width[1]) / kDotsPerMm : 101.6, length ? Number(length[1]) / kDotsPerMm : 152.4];
}

async function main() {
  const args = process.argv.slice(2);
  let index = null;
  if (args[0] === "--index") {
    index = args[1];
    args.splice(0, 2);
  }
  const [folder, ...files] = args;
  if (!folder || files.length === 0) {
    console.error("usage: render.js [--index <page.html>] <folder> <label.zpl>...");
    process.exit(2);
  }
  fs.mkdirSync(folder, { recursive: true });
  const { api } = await ready;
  const pictures = [];
  for (const file of files) {
    // The bytes as they are: every byte above 0x7E in a label is a ^FH escape.
    const zpl = fs.readFileSync(file, "latin1");
    const [width, height] = sizeMm(zpl);
    const labels = await api.zplToBase64MultipleAsync(zpl, width, height, kDotsPerMm);
    if (labels.length !== 1) {
      console.error(`${file}: ${labels.length} labels, not one`);
      process.exit(1);
    }
    const png = path.join(folder, path.basename(file).replace(/\.[^.]*$/, "") + ".png");
    fs.writeFileSync(png, Buffer.from(labels[0], "base64"));
    pictures.push(png);
    console.log(path.resolve(png));
  }
  if (index) {
    const items = pictures
      .map((png) => {
        const src = path.relative(path.dirname(index), png);
        return `<figure><img src="${src}" alt="${path.basename(png)}"><figcaption>${path.basename(png)}</figcaption></figure>`;
      })
      .join("\n");
    fs.writeFileSync(
      index,
      `<!doctype html>\n<meta charset="utf-8">\n<title>Printed labels</title>\n` +
        `<style>body{font-family:sans-serif;background:#ddd}figure{display:inline-block;margin:1em;vertical-align:top}` +
        `img{background:#fff;box-shadow:0 2px 6px #888;max-width:420px}</style>\n<h1>Printed labels</h1>\n${items}\n`
    );
  }
}

main().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
