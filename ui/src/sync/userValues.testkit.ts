/** Key-value rows in memory, one map per user, standing in for the local store. */
export function memoryUserValues() {
  const rows = new Map<string, string>();
  return {
    rows,
    open: async (userId: string) => ({
      get: async (name: string) => rows.get(`${userId}:${name}`) ?? null,
      set: async (name: string, value: string) => {
        rows.set(`${userId}:${name}`, value);
      },
    }),
  };
}
