// Set-up for every test file.
import { configure } from "@testing-library/dom";
import { beforeAll } from "vitest";
import { preloadScreens } from "./app/lazyScreens";

// Screens under test reach the real development service and do real cryptography, so on a busy
// machine a screen can take longer than Testing Library's one-second default to appear. The
// waits still end as soon as what they wait for is there.
configure({ asyncUtilTimeout: 5000 });

// Screens load on first use. A file that renders the app reads them once beforehand, as the
// program does after its first screen, so that no test waits for a module to be compiled (on a
// busy machine that alone took longer than a test's waits). Files that do not import the app's
// routes have no screens to read.
beforeAll(preloadScreens, 60_000);
