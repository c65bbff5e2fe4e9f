import { createElement, lazy, useEffect, useState, type ComponentType } from "react";

const loaders: (() => Promise<unknown>)[] = [];

type PropsOf<T> = T extends ComponentType<infer P> ? P : never;

/**
 * The component `name` of a module read when first drawn, or earlier by `preloadParts`. Drawn
 * before its code is there, it suspends until it is; drawn after, it is drawn at once (a lazy
 * component suspends at its first drawing even then, which shows the nearest fallback unless
 * the update is a transition).
 */
export function lazyNamed<M, K extends keyof M>(load: () => Promise<M>, name: K): ComponentType<PropsOf<M[K]>> {
  type Props = PropsOf<M[K]>;
  let read: ComponentType<Props> | null = null;
  const readNamed = () => load().then((module) => (read = module[name] as ComponentType<Props>));
  loaders.push(readNamed);
  const Waiting = lazy(async () => ({ default: await readNamed() }));
  return function LazyScreen(props: Props) {
    // Chosen once for each place it is drawn, so that its content is never made anew.
    const [Screen] = useState<ComponentType<Props>>(() => read ?? Waiting);
    return createElement(Screen as ComponentType<object>, props as object);
  };
}

let partsHeld: Promise<unknown> = Promise.resolve();

/**
 * Until `until` settles, a part made with `held` reads its code only then, even when drawn: a
 * restart's closed dialogs wait for the workbench's items, whose reading their code would slow.
 * `preloadParts` is not held.
 */
export function holdParts(until: Promise<unknown>): void {
  partsHeld = until.then(
    () => undefined,
    () => undefined,
  );
}

/**
 * A part of a screen that the screen's first frame does not show (a dialog that opens later, the
 * editor of a tab): its code is read when the part is first drawn, or earlier by
 * `preloadParts`, and until then it draws nothing. The screen around it does not wait for that
 * code: it is drawn at once, and the part joins it once read (a screen's first render never
 * waits on its parts' code).
 */
export function lazyPart<M, K extends keyof M>(load: () => Promise<M>, name: K, { held = false } = {}): ComponentType<PropsOf<M[K]>> {
  type Props = PropsOf<M[K]>;
  let part: ComponentType<Props> | null = null;
  let reading: Promise<ComponentType<Props>> | null = null;
  const read = () =>
    (reading ??= load().then(
      (module) => (part = module[name] as ComponentType<Props>),
      (error: unknown) => {
        // A failed read is tried again by the next part drawn.
        reading = null;
        throw error;
      },
    ));
  loaders.push(read);
  return function LazyPart(props: Props) {
    const [, setRead] = useState(false);
    const [failure, setFailure] = useState<{ error: unknown } | null>(null);
    useEffect(() => {
      if (part) return;
      (held ? partsHeld.then(read) : read()).then(() => setRead(true), (error: unknown) => setFailure({ error }));
    }, []);
    // As a screen's code that can't be read: the screen's error handling shows it.
    if (failure) throw failure.error;
    return part ? createElement(part as ComponentType<object>, props as object) : null;
  };
}

/** Reads the code of every lazy screen and part, so none is waited for when first drawn. */
export async function preloadParts(): Promise<void> {
  await Promise.allSettled(loaders.map((load) => load()));
}
