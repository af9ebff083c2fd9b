// Creates each ProgID named on the command line, as a POS program would,
// and prints "created NAME" or "failed NAME: error".
var failed = 0;
for (var i = 0; i < WScript.Arguments.length; i++) {
  var name = WScript.Arguments(i);
  try {
    var object = new ActiveXObject(name);
    WScript.Echo("created " + name);
    object = null;
  } catch (e) {
    WScript.Echo("failed " + name + ": " + e.message + " (" + e.number + ")");
    failed = 1;
  }
}
WScript.Quit(failed);
