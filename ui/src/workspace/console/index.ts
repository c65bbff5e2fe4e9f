export { CONSOLE_LIMIT, consoleActions, consoleTime, resetConsole, useConsoleStore } from "./consoleStore";
export type { ConsoleEntry, ConsoleLevel, NewConsoleEntry } from "./consoleStore";
export { useConsoleSinks } from "./useConsoleSinks";
