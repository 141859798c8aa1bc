// The page's way to native code in the WebView2 shell, run in every document
// before its own scripts: `window.onsetraBridge.invoke(command, args)` posts
// {id, command, arguments} over the web view's message channel and returns a
// promise that the answer with the same id resolves with its value or rejects
// with its error text. The channel is taken once, so a page script that
// replaces window.chrome cannot redirect calls.
(() => {
  const channel = window.chrome && window.chrome.webview;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const pending = new Map();
  let lastId = 0;
  channel.addEventListener("message", (event) => {
    const answer = event.data;
    if (answer === null || typeof answer !== "object") return;
    const call = pending.get(answer.id);
    if (call === undefined) return;
    pending.delete(answer.id);
    if (answer.ok === true) call.resolve(String(answer.value));
    else call.reject(String(answer.error));
  });
  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      lastId += 1;
      const id = lastId;
      pending.set(id, { resolve, reject });
      try {
        post({ id, command: String(command), arguments: JSON.stringify(args ?? {}) });
      } catch (failure) {
        pending.delete(id);
        reject(failure instanceof Error ? failure.message : String(failure));
      }
    });
  Object.defineProperty(window, "onsetraBridge", {
    value: Object.freeze({ invoke }),
    enumerable: true,
  });
})();
