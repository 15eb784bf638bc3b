// Preloaded into Node.js through NODE_OPTIONS=--require in the Windows tests under Wine,
// never in the product. Wine 8 gap: a socket that is set to keep-alive with a delay before
// it connects fails to connect ("connect UNKNOWN"), and npm's HTTP agent does exactly that
// for every request. Keep-alive only saves reconnecting, so npm works without it.
'use strict';
require('node:net').Socket.prototype.setKeepAlive = function setKeepAlive() {
  return this;
};
