// The photos' boxes in device pixels, logged for the screen maker whenever the layout settles
// (the browser sizes its window for the screenshot after the page has loaded): the last line
// logged is the screenshot's layout.
function logPhotoBoxes() {
  const r = window.devicePixelRatio;
  const boxes = [...document.querySelectorAll("img.photo")].map((img) => {
    const b = img.getBoundingClientRect();
    return [b.left, b.top, Math.min(b.right, 411), Math.min(b.bottom, 914)]
      .map((v) => Math.round(v * r));
  }).filter((b) => b[3] > b[1] && b[2] > b[0]);
  console.log("photo-boxes " + JSON.stringify({ pictures: boxes, viewport: [window.innerWidth, window.innerHeight, r] }));
}
window.addEventListener("load", () => setTimeout(logPhotoBoxes, 100));
window.addEventListener("resize", () => setTimeout(logPhotoBoxes, 100));
