package tesk.testgame;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import java.util.Arrays;
import java.util.List;

/**
 * A stand-in for the game in the launcher's tests. It runs a list of commands, one per argument, or, when the
 * working folder holds "test-game.txt", one per line of that file (so it can also be started with the real
 * game's argument vector). Each command is "name:parameter"; in texts "\n", "\t" and "\\" stand for a line feed,
 * a tab and a backslash, "\r" a carriage return, and a backslash with "u" and four hex digits that UTF-16 unit
 * (so the arguments can stay ASCII).
 *
 * <pre>
 * out:TEXT            a line on standard output       err:TEXT        a line on standard error
 * out-partial:TEXT    standard output, no line feed   out-latin1:TEXT a line on standard output in ISO-8859-1
 * lines:N:TEXT        N lines "TEXT i" on standard output (err-lines:N:TEXT: on standard error)
 * argv:FILE           the process's arguments after the program (JVM options too), each followed by a NUL byte
 * cwd:FILE            the working folder             pid:FILE        the process id
 * crash-report:TEXT   game/crash-reports/crash-DATE-client.txt holding TEXT
 * hs-err:FOLDER:TEXT  FOLDER/hs_err_pidPID.log holding TEXT (FOLDER relative to the working folder)
 * sleep:MS            wait                           wait-for:FILE   wait until FILE exists (at most 60 s)
 * exit:CODE           end with that exit code (the default is 0 after the last command)
 * </pre>
 */
public final class TestGame {
  private static final Path SCRIPT = Paths.get("test-game.txt");

  private TestGame() {}

  public static void main(String[] args) throws Exception {
    List<String> commands = Files.isRegularFile(SCRIPT)
        ? Files.readAllLines(SCRIPT, StandardCharsets.UTF_8)
        : Arrays.asList(args);
    for (String command : commands) {
      if (command.isEmpty()) continue;
      run(command, args);
    }
    exit(0);
  }

  private static void run(String command, String[] args) throws Exception {
    int colon = command.indexOf(':');
    String name = colon < 0 ? command : command.substring(0, colon);
    String parameter = colon < 0 ? "" : command.substring(colon + 1);
    switch (name) {
      case "out" -> System.out.println(unescape(parameter));
      case "err" -> System.err.println(unescape(parameter));
      case "out-partial" -> {
        System.out.print(unescape(parameter));
        System.out.flush();
      }
      case "out-latin1" -> {
        System.out.write((unescape(parameter) + "\n").getBytes(StandardCharsets.ISO_8859_1));
        System.out.flush();
      }
      case "lines", "err-lines" -> {
        String[] parts = parameter.split(":", 2);
        int count = Integer.parseInt(parts[0]);
        String text = parts.length > 1 ? unescape(parts[1]) : "";
        PrintStream stream = name.equals("lines") ? System.out : System.err;
        for (int i = 0; i < count; i++) stream.println(text + " " + i);
      }
      case "argv" -> {
        // The whole vector the process was started with, JVM options included,
        // byte for byte; the program itself (the first item) left out.
        byte[] cmdline = Files.readAllBytes(Paths.get("/proc/self/cmdline"));
        int first = 0;
        while (first < cmdline.length && cmdline[first] != 0) first++;
        Path file = Paths.get(parameter);
        Path parent = file.toAbsolutePath().getParent();
        if (parent != null) Files.createDirectories(parent);
        Files.write(file, Arrays.copyOfRange(cmdline, Math.min(first + 1, cmdline.length), cmdline.length));
      }
      case "cwd" -> write(Paths.get(parameter), Paths.get("").toAbsolutePath().toString());
      case "environ" -> {
        // The environment the process was started with, NUL-separated as the system keeps it.
        Path file = Paths.get(parameter);
        Path parent = file.toAbsolutePath().getParent();
        if (parent != null) Files.createDirectories(parent);
        Files.write(file, Files.readAllBytes(Paths.get("/proc/self/environ")));
      }
      case "pid" -> write(Paths.get(parameter), Long.toString(ProcessHandle.current().pid()));
      case "crash-report" -> {
        String stamp = LocalDateTime.now().format(DateTimeFormatter.ofPattern("yyyy-MM-dd_HH.mm.ss.SSS"));
        write(Paths.get("game", "crash-reports", "crash-" + stamp + "-client.txt"), unescape(parameter));
      }
      case "hs-err" -> {
        String[] parts = parameter.split(":", 2);
        String file = "hs_err_pid" + ProcessHandle.current().pid() + ".log";
        write(Paths.get(parts[0], file), parts.length > 1 ? unescape(parts[1]) : "");
      }
      case "sleep" -> Thread.sleep(Long.parseLong(parameter));
      case "wait-for" -> {
        Path file = Paths.get(parameter);
        long deadline = System.nanoTime() + 60_000_000_000L;
        while (!Files.exists(file) && System.nanoTime() < deadline) Thread.sleep(5);
      }
      case "exit" -> exit(Integer.parseInt(parameter));
      default -> {
        System.err.println("test game: unknown command " + command);
        exit(97);
      }
    }
  }

  private static void write(Path file, String text) throws IOException {
    Path parent = file.toAbsolutePath().getParent();
    if (parent != null) Files.createDirectories(parent);
    Files.write(file, text.getBytes(StandardCharsets.UTF_8));
  }

  private static String unescape(String text) {
    StringBuilder out = new StringBuilder(text.length());
    for (int i = 0; i < text.length(); i++) {
      char c = text.charAt(i);
      if (c == '\\' && i + 1 < text.length()) {
        char next = text.charAt(++i);
        switch (next) {
          case 'n' -> out.append('\n');
          case 't' -> out.append('\t');
          case 'r' -> out.append('\r');
          case 'u' -> {
            out.append((char) Integer.parseInt(text.substring(i + 1, i + 5), 16));
            i += 4;
          }
          default -> out.append(next);
        }
      } else {
        out.append(c);
      }
    }
    return out.toString();
  }

  // Whatever is buffered goes out before the process ends.
  private static void exit(int code) {
    System.out.flush();
    System.err.flush();
    Runtime.getRuntime().halt(code);
  }
}
