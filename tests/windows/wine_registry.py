"""Reads the registry files of a Wine prefix (system.reg is HKEY_LOCAL_MACHINE,
user.reg HKEY_CURRENT_USER) as Wine saves them when its server ends.

A hive is a dict from key path (backslash-separated, as Windows names it,
relative to the hive's root) to that key's values: {name: data}, the
default value under "". String data are decoded; any other data (dword:,
hex:...) stay as the file's text."""


def _quoted(text, start):
    """The string of the quoted text at start (at its opening quote) and the
    index after its closing quote."""
    assert text[start] == '"', text
    out, i = [], start + 1
    while text[i] != '"':
        if text[i] == "\\":
            i += 1
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(text[i], text[i]))
        else:
            out.append(text[i])
        i += 1
    return "".join(out), i + 1


def _key_name(line):
    """The key of a '[Software\\\\Classes] 1797270876' line."""
    end = line.rindex("]")
    return line[1:end].replace("\\\\", "\\")


def read_hive(path):
    hive, values = {}, None
    with open(path, encoding="utf-8", errors="replace") as file:
        for line in file:
            line = line.rstrip("\n")
            if line.startswith("["):
                values = hive.setdefault(_key_name(line), {})
            elif values is None or not line or line[0] not in '"@':
                continue  # header, #time/#class lines, continued hex data
            else:
                if line.startswith("@="):
                    name, rest = "", 1
                else:
                    name, rest = _quoted(line, 0)
                data = line[rest + 1:]
                values[name] = _quoted(data, 0)[0] if data.startswith('"') else data
    return hive


def keys_of(hive):
    """Every key of the hive, each one's parents included (Wine writes a key
    that has subkeys only when it holds values of its own)."""
    keys = set()
    for key in hive:
        parts = key.split("\\")
        for length in range(1, len(parts) + 1):
            keys.add("\\".join(parts[:length]).lower())
    return keys


def mentions(hive, word):
    """The keys and values whose name or data holds the word (any case)."""
    word = word.lower()
    found = set()
    for key, values in hive.items():
        if word in key.lower():
            found.add(key)
        for name, data in values.items():
            if word in name.lower() or word in data.lower():
                found.add("%s: %s=%s" % (key, name, data))
    return found
