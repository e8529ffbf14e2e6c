package net.minecraft.launchwrapper;

/** The game's main class by its real name, so the launcher's own command line starts the test game. */
public final class Launch {
  private Launch() {}

  public static void main(String[] args) throws Exception {
    tesk.testgame.TestGame.main(args);
  }
}
