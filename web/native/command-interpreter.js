// The page's command interpreter: the one-command form of COMMAND.COM for
// the ten command lines a run hands over, with vballs-shell's rules and
// messages (shell/): RENAME (REN) never replaces, ERASE (DEL) refuses
// read-only files, ATTRIB sets, clears or lists the read-only attribute,
// LOADHIGH (LH) runs a DOS program (the game, in the engine). It works on
// the folder in the page's memory (folder.js) and writes its messages to the
// screen as DOS's console does. A typed name holds no directory here: the
// folder's files are all in the current one.

import {
  dosNameOf,
  dosUpper,
  matches,
  matchesEverything,
  parsePattern,
  renamedHostName,
} from "./dos-name.js";
import { RunError } from "./folder.js";

export const message = {
  badCommand: "Bad command or file name",
  requiredParameterMissing: "Required parameter missing",
  tooManyParameters: "Too many parameters - ",
  invalidSwitch: "Invalid switch - ",
  invalidParameter: "Invalid parameter - ",
  duplicateOrNotFound: "Duplicate file name or file not found",
  fileNotFound: "File not found",
  fileNotFoundDash: "File not found - ",
  accessDenied: "Access denied",
  deleteAll: "All files in directory will be deleted!",
  areYouSure: "Are you sure (Y/N)?",
};

const isSeparator = (c) => c === " " || c === "\t" || c === "," || c === ";" || c === "=";

// "  ren a.txt,b.txt": the command "ren" and the tail " a.txt,b.txt". The
// command word ends at a separator or a '/' (as in "attrib/?").
export function splitCommandLine(line) {
  let start = 0;
  while (start < line.length && isSeparator(line[start])) ++start;
  let end = start;
  while (end < line.length && !isSeparator(line[end]) && line[end] !== "/") ++end;
  return { command: line.slice(start, end), tail: line.slice(end) };
}

export function splitParameters(tail) {
  const names = [];
  const switches = [];
  let at = 0;
  while (at < tail.length) {
    if (isSeparator(tail[at])) {
      ++at;
      continue;
    }
    let end = at;
    while (end < tail.length && !isSeparator(tail[end])) ++end;
    const word = tail.slice(at, end);
    (word.startsWith("/") ? switches : names).push(word);
    at = end;
  }
  return { names, switches };
}

// Bytes as they may be shown: printable ASCII and the characters from
// U+00A0 on pass, control characters become '?'.
const shown = (text) => text.replace(/[\x00-\x1f\x7f-\x9f]/g, "?");

const hasDirectory = (typed) => /[\\/:]/.test(typed);

export class CommandInterpreter {
  // folder: Folder; out(text): the console's output; runProgram({ entry,
  // tail }): runs a DOS program and settles when it has ended; ask(): a
  // line typed at the keyboard, for ERASE's question.
  constructor(folder, { out, runProgram = null, ask = async () => "" }) {
    this.folder = folder;
    this.write = out;
    this.runProgram = runProgram;
    this.ask = ask;
  }

  line(text) {
    this.write(`${text}\r\n`);
  }

  refuseSwitches({ switches }) {
    if (switches.length === 0) return false;
    this.line(message.invalidSwitch + shown(switches[0]));
    return true;
  }

  // The files a typed name (with wildcards) stands for, with the pattern.
  matching(typed) {
    const pattern = hasDirectory(typed) ? null : parsePattern(typed);
    if (!pattern) return { pattern, files: [] };
    const files = this.folder.dosFiles().filter((e) => matches(pattern, dosNameOf(e.name)));
    return { pattern, files };
  }

  async run(line) {
    const { command, tail } = splitCommandLine(line);
    if (!command) {
      if (/[^ \t,;=]/.test(tail)) this.line(message.badCommand);
      return;
    }
    switch (dosUpper(command)) {
      case "RENAME":
      case "REN":
        return this.rename(tail);
      case "ERASE":
      case "DEL":
        return this.erase(tail);
      case "ATTRIB":
        return this.attrib(tail);
      case "LOADHIGH":
      case "LH":
        return this.loadHigh(tail);
      default:
        this.line(message.badCommand);
    }
  }

  rename(tail) {
    const parameters = splitParameters(tail);
    if (this.refuseSwitches(parameters)) return;
    const { names } = parameters;
    if (names.length < 2) return this.line(message.requiredParameterMissing);
    if (names.length > 2) return this.line(message.tooManyParameters + shown(names[2]));
    const [sourceTyped, targetTyped] = names;
    if (hasDirectory(targetTyped)) return this.line(message.invalidParameter + shown(targetTyped));
    const { pattern: source, files } = this.matching(sourceTyped);
    const target = parsePattern(targetTyped);
    if (!source || !target || files.length === 0) return this.line(message.duplicateOrNotFound);
    for (const entry of files) {
      const newName = renamedHostName(dosNameOf(entry.name), target);
      const newDosName = newName ? dosNameOf(newName) : null;
      // A file renamed to its own DOS name counts as a duplicate too.
      if (!newDosName || this.folder.find(newName)) {
        this.line(message.duplicateOrNotFound);
        continue;
      }
      entry.name = newName;
    }
  }

  async erase(tail) {
    const parameters = splitParameters(tail);
    if (this.refuseSwitches(parameters)) return;
    const { names } = parameters;
    if (names.length === 0) return this.line(message.requiredParameterMissing);
    if (names.length > 1) return this.line(message.tooManyParameters + shown(names[1]));
    const { pattern, files } = this.matching(names[0]);
    if (files.length === 0) return this.line(message.fileNotFound);
    if (matchesEverything(pattern)) {
      this.write(`${message.deleteAll}\r\n${message.areYouSure}`);
      const answer = await this.ask();
      this.write("\r\n");
      if (dosUpper(answer.trimStart()[0] ?? "") !== "Y") return;
    }
    for (const entry of files) {
      if (entry.readOnly) this.line(message.accessDenied);
      else this.folder.remove(entry);
    }
  }

  attrib(tail) {
    const parameters = splitParameters(tail);
    if (this.refuseSwitches(parameters)) return;
    let change = null;
    let anyFlag = false;
    const names = [];
    for (const word of parameters.names) {
      if (word[0] !== "+" && word[0] !== "-") {
        names.push(word);
        continue;
      }
      anyFlag = true;
      const flag = dosUpper(word);
      if (flag === "+R" || flag === "-R") change = flag === "+R";
      else if (flag !== "+A" && flag !== "-A")
        return this.line(message.invalidParameter + shown(word));
    }
    if (names.length > 1) return this.line(message.tooManyParameters + shown(names[1]));
    const typed = names[0] ?? "*.*";
    const { files } = this.matching(typed);
    if (files.length === 0) return this.line(message.fileNotFoundDash + shown(dosUpper(typed)));
    for (const entry of files) {
      if (change !== null) entry.readOnly = change;
      // DOS's columns for A, S, H and R, then the full name. A file in
      // the page has no archive bit to keep: every one shows A.
      else if (!anyFlag)
        this.line(`  A    ${entry.readOnly ? "R" : " "}     C:\\${shown(entry.name)}`);
    }
  }

  // LOADHIGH's memory options mean nothing here and are passed over.
  async loadHigh(tail) {
    const words = tail.split(/[ \t]+/).filter(Boolean);
    let at = 0;
    while (at < words.length && words[at].startsWith("/")) {
      const option = dosUpper(words[at]);
      if (option !== "/S" && !option.startsWith("/L:"))
        return this.line(message.invalidSwitch + shown(words[at]));
      ++at;
    }
    const programWord = words[at];
    if (!programWord) return this.line(message.requiredParameterMissing);
    const entry = this.findProgram(programWord);
    if (!entry) return this.line(message.badCommand);
    if (!this.runProgram)
      return this.line(
        `${shown(dosUpper(entry.name))} is a DOS program, and this page has no engine to run it.`,
      );
    const programTail = tail.slice(tail.indexOf(programWord) + programWord.length);
    await this.runProgram({ entry, tail: programTail });
  }

  // The program a typed name stands for: without an extension, the first
  // of .COM, .EXE and .BAT that is there.
  findProgram(typed) {
    if (hasDirectory(typed)) return null;
    const pattern = parsePattern(typed);
    if (!pattern || pattern.upper.includes("?")) return null;
    const names = typed.includes(".") ? [typed] : ["COM", "EXE", "BAT"].map((e) => `${typed}.${e}`);
    for (const name of names) {
      const entry = this.folder.find(name);
      if (entry) return entry;
    }
    return null;
  }
}

// The page's COMMAND.COM, as the module starts it: the interpreter the
// environment names (or \COMMAND.COM), the cursor where the module left it,
// and the cursor where the command left it back.
export class PageInterpreter {
  constructor(commands, screen, { environment = [] } = {}) {
    this.commands = commands;
    this.screen = screen;
    this.environment = environment;
    this.ran = []; // the command lines, in order
  }

  async run(interpreter, line, cursor) {
    if (!/^(?:[a-z]:)?\\?COMMAND\.COM$/i.test(interpreter))
      return { error: RunError.illegalFunctionCall };
    this.ran.push(line);
    this.screen.moveCursor(cursor.row, cursor.column);
    await this.commands.run(line);
    return { error: 0, cursor: { ...this.screen.cursor } };
  }
}
