// The wasm is embedded in this script. It is compiled from there without a
// fetch, which the page's Content-Security-Policy does not allow.
Module['instantiateWasm'] = function (imports, receive) {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports).then(
    function (result) { receive(result.instance); },
    function (error) { abort(String(error)); });
  return {};
};
